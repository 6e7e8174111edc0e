#pragma once
// System-wide shortcuts on X11: keys grabbed on the root window through a connection of our own,
// read as the event loop hears them, and keys sent to the focused window through XTEST.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/GlobalKeys.h"
#include "platform/KeySender.h"
#include "platform/linux/XcbConnection.h"

struct _XCBKeySymbols;
class QSocketNotifier;

namespace kestrix {

class TX11GlobalKeys : public IGlobalKeys, public IKeySender {
 public:
  // Connects to the display named by DISPLAY.
  TX11GlobalKeys();
  ~TX11GlobalKeys() override;
  TX11GlobalKeys(const TX11GlobalKeys&) = delete;
  TX11GlobalKeys& operator=(const TX11GlobalKeys&) = delete;

  // False without an X server, or without the XTEST extension.
  bool Available() const override { return connection_.Connected(); }
  std::vector<int> Grab(const std::vector<TShortcutRequest>& shortcuts) override;
  void SetOnActivated(std::function<void(int index)> onActivated) override;
  // Handles events meanwhile; keys still held at the end are released through XTEST.
  void WaitForRelease(int timeoutMs) override;
  void StartedByCommand() override;
  void SendCtrlKey(std::uint32_t keySym) override;
  void SetBusy(bool busy) override;

 private:
  struct TGrabbed {
    std::uint8_t KeyCode;
    std::uint16_t Modifiers;
    int Index;
  };

  void ReadEvents();
  void Ungrab();
  std::vector<std::uint8_t> ModifierKeyCodes(std::uint16_t modifiers) const;
  std::uint16_t NumLockMask() const;
  void FakeKey(bool press, std::uint8_t keyCode);

  struct TKeySymbolsFree {
    void operator()(_XCBKeySymbols* symbols) const;
  };

  TXcbConnection connection_;
  std::unique_ptr<_XCBKeySymbols, TKeySymbolsFree> symbols_;
  std::uint32_t root_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> onActivated_;
  std::vector<TGrabbed> grabbed_;
  std::vector<std::uint8_t> lastKeys_;  // the key codes of the last combination pressed
  bool busy_ = false;
};

}  // namespace kestrix
