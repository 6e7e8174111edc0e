#pragma once
// The launcher notices as a signal on the D-Bus session bus.
#include <map>

#include "platform/LauncherNotices.h"

namespace kestrix {

// Object path, interface and member of the signal; the arguments are the message name
// (string), wParam (uint64) and lParam (int64).
inline constexpr char LauncherSignalPath[] = "/Kestrix/Manager";
inline constexpr char LauncherSignalInterface[] = "Kestrix.Manager";
inline constexpr char LauncherSignalMember[] = "Notice";

// Whether the session bus can be reached without the bus library trying to launch one.
bool SessionBusConfigured();

class TDBusLauncherNotices : public ILauncherNotices {
 public:
  // Waits, briefly, until the bus has taken what was posted: the end notice is posted just
  // before the program ends, and a queued signal would otherwise go down with the connection.
  ~TDBusLauncherNotices() override;
  std::uint32_t RegisterMessage(const std::string& name) override;
  void PostBroadcast(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

 private:
  std::map<std::uint32_t, std::string> names_;
  bool posted_ = false;
};

}  // namespace kestrix
