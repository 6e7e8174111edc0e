#pragma once
// The launcher's global shortcuts on X11: keys grabbed on the root window through a connection
// of our own, and keys sent to the focused window through XTEST.
#include <QObject>

#include <cstdint>
#include <vector>

#include "launcher/LauncherShortcuts.h"

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

namespace kestrix {

class TGlobalKeys : public QObject {
  Q_OBJECT
 public:
  TGlobalKeys();
  ~TGlobalKeys() override;

  // False without an X server, or without the XTEST extension.
  bool Available() const { return connection_ != nullptr; }

  // Grabs each shortcut (Caps Lock and Num Lock do not matter) after letting go of the ones
  // grabbed before. Returns the indexes of the shortcuts another program already holds.
  std::vector<int> Grab(const std::vector<TLauncherShortcut>& shortcuts);

  // Waits until the keys of the last shortcut (its key and modifiers) are up, handling events
  // meanwhile; what is still held after `timeoutMs` is released through XTEST, so that keys
  // sent next reach the other program without them.
  void WaitForRelease(int timeoutMs);

  // Presses and releases Ctrl + the key of `keySym` for the focused window.
  void SendCtrlKey(std::uint32_t keySym);

  // While set, shortcuts that fire are dropped: one action at a time.
  void SetBusy(bool busy);

 signals:
  void Activated(int index);

 private:
  struct TGrabbed {
    std::uint8_t KeyCode;
    std::uint16_t Modifiers;
    int Index;
  };

  void ReadEvents();
  void Ungrab();
  std::vector<std::uint8_t> KeyCodesOf(std::uint32_t keySym) const;
  std::vector<std::uint8_t> ModifierKeyCodes(std::uint16_t modifiers) const;
  std::uint16_t NumLockMask() const;
  void FakeKey(bool press, std::uint8_t keyCode);

  xcb_connection_t* connection_ = nullptr;
  _XCBKeySymbols* symbols_ = nullptr;
  std::uint32_t root_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::vector<TGrabbed> grabbed_;
  std::vector<std::uint8_t> lastKeys_;  // the key codes of the last shortcut that fired
  bool busy_ = false;
};

}  // namespace kestrix
