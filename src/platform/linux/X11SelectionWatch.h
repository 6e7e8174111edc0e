#pragma once
// The clipboard's owner changes on X11, as the XFIXES extension reports them to a connection of
// our own: every SetSelectionOwner on CLIPBOARD, also one by the program that owned it already.
#include <cstdint>

#include "platform/SelectionWatch.h"
#include "platform/linux/XcbConnection.h"

namespace kestrix {

class TX11SelectionWatch : public ISelectionWatch {
 public:
  // Connects to the display named by DISPLAY.
  TX11SelectionWatch();
  ~TX11SelectionWatch() override;
  TX11SelectionWatch(const TX11SelectionWatch&) = delete;
  TX11SelectionWatch& operator=(const TX11SelectionWatch&) = delete;

  // False without an X server or without XFIXES.
  bool Available() const { return connection_.Connected(); }
  void Mark() override;
  bool WaitForNewOwner(int timeoutMs) override;
  // The connection's descriptor, readable when events have arrived; -1 without a connection.
  int Descriptor() const;

 private:
  // Reads the events that have arrived; true when one is a new owner of CLIPBOARD.
  bool ReadEvents();

  TXcbConnection connection_;
  std::uint32_t clipboard_ = 0;
  std::uint8_t firstEvent_ = 0;
};

}  // namespace kestrix
