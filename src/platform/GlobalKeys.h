#pragma once
// System-wide shortcuts: keys taken from every program for ours, and keys sent to the focused
// window as if typed. Plain C++.
#include <cstdint>
#include <functional>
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

class IGlobalKeys {
 public:
  virtual ~IGlobalKeys() = default;

  // False when this session gives no way to take keys or send them.
  virtual bool Available() const = 0;

  // Takes each key combination (Caps Lock and Num Lock do not matter) after letting go of the
  // ones taken before. Returns the indexes of the combinations another program already holds.
  virtual std::vector<int> Grab(const std::vector<TKeyCombination>& keys) = 0;

  // Called with the index, in the last Grab's list, of a combination that was pressed. Empty:
  // nobody is told.
  virtual void SetOnActivated(std::function<void(int index)> onActivated) = 0;

  // Waits until the keys of the last combination pressed are up; what is still held after
  // `timeoutMs` is released, so that keys sent next reach the other program without them.
  virtual void WaitForRelease(int timeoutMs) = 0;

  // The next action was started by a command that the desktop ran on a shortcut of its own,
  // whose keys are unknown here: WaitForRelease then waits for every modifier key.
  virtual void StartedByCommand() = 0;

  // Presses and releases Ctrl + the key of `keySym` for the focused window.
  virtual void SendCtrlKey(std::uint32_t keySym) = 0;

  // While set, combinations pressed are dropped: one action at a time.
  virtual void SetBusy(bool busy) = 0;
};

}  // namespace kestrix
