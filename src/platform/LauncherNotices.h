#pragma once
// The two broadcast notices to the launcher, posted at start and at the end.
#include <cstdint>
#include <string>

namespace kestrix {

inline constexpr char LauncherMessageName[] = "Kestrix message";
inline constexpr std::uintptr_t HWND_BROADCAST = 0xFFFF;
enum TLauncherNotice : std::uintptr_t { lmStarted = 0, lmClosed = 1 };
inline constexpr std::intptr_t ManagerTag = 0x10111213;

class ILauncherNotices {
 public:
  virtual ~ILauncherNotices() = default;
  // The identifier of a named message; the same name gives the same identifier. 0 on failure.
  virtual std::uint32_t RegisterMessage(const std::string& name) = 0;
  // Posts `message` to every listener; never waits. Without a way to deliver it, nothing
  // happens and nothing is reported.
  virtual void PostBroadcast(std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
};

}  // namespace kestrix
