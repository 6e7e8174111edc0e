#pragma once
// The clipboard's owner changes in a Wayland session, as the data-control protocol reports them
// to a client of our own: every new offer, also one by the program that offered already, and a
// cleared clipboard.
#include "platform/SelectionWatch.h"
#include "platform/wayland/DataControlClient.h"

namespace kestrix {

class TDataControlSelectionWatch : public ISelectionWatch {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY.
  TDataControlSelectionWatch();

  // False without a compositor that offers data-control.
  bool Available() const { return client_.Kind() != TDataControlKind::None; }
  void Mark() override;
  bool WaitForNewOwner(int timeoutMs) override;

 private:
  TDataControlClient client_;
  int changes_ = 0;
};

}  // namespace kestrix
