#pragma once
// System-wide shortcuts: keys taken from every program for ours. Plain C++. (The keys sent to the
// focused window are platform/KeySender.h's: the X11 kind does both, a Wayland session may offer
// either alone.)
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrix {

// The core X protocol's modifier bits, in which the keys below are described.
enum TXModifier : std::uint16_t { xmShift = 1, xmLock = 2, xmControl = 4, xmMod1 = 8 };

// A key and the modifiers held with it.
struct TKeyCombination {
  std::uint32_t KeySym = 0;      // the X keysym of the key's unshifted symbol
  std::uint16_t XModifiers = 0;  // TXModifier bits; Alt as Mod1
  bool operator==(const TKeyCombination&) const = default;
};

// A shortcut as the desktop is asked for it: its keys and, for a desktop that shows the user what
// a program binds (a portal), a name that stays the same across runs and what it does.
struct TShortcutRequest {
  TKeyCombination Key;
  std::string Id;
  std::string Description;
};

// Whether the desktop bound a shortcut asked of it (a portal decides; a key grab is held unless
// Grab named it as another program's).
enum class TBinding {
  Held,
  Asked,     // the desktop has not answered yet
  Taken,     // the desktop left it unbound: another program has its keys
  Declined,  // the desktop or the user left it unbound
};

class IGlobalKeys {
 public:
  virtual ~IGlobalKeys() = default;

  // False when this session gives no way to take keys.
  virtual bool Available() const = 0;

  // Takes each key combination (Caps Lock and Num Lock do not matter) after letting go of the
  // ones taken before. Returns the indexes of the combinations another program already holds.
  virtual std::vector<int> Grab(const std::vector<TShortcutRequest>& shortcuts) = 0;

  // The keys that run shortcut `index` of the last Grab as the desktop names them, where the
  // desktop chose them; empty: the keys asked for.
  virtual std::string Trigger(int /*index*/) const { return {}; }

  // Called with the index, in the last Grab's list, of a combination that was pressed. Empty:
  // nobody is told.
  virtual void SetOnActivated(std::function<void(int index)> onActivated) = 0;

  // Waits until the keys of the last combination pressed are up, up to `timeoutMs`: a menu of
  // ours or keys sent next must not meet them.
  virtual void WaitForRelease(int timeoutMs) = 0;

  // While set, combinations pressed are dropped: one action at a time.
  virtual void SetBusy(bool busy) = 0;

  // Which shortcuts of the last Grab the desktop bound, as it holds them now (a desktop's
  // answer may claim more than it bound); empty where Grab's answer tells all.
  virtual std::vector<TBinding> Bindings() const { return {}; }
  // Called each time the desktop has answered a Grab that it decides on later.
  virtual void SetOnBound(std::function<void()> /*onBound*/) {}
};

}  // namespace kestrix
