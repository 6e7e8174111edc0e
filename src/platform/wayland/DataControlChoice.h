#pragma once
// Which data-control protocol to bind, from the globals a compositor announces. Plain C++, so
// that the choice is tested without a compositor.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

struct TWaylandGlobal {
  std::string Interface;
  std::uint32_t Version = 0;
};

enum class TDataControlKind {
  None,  // no data-control protocol, or no seat to use it on
  Ext,   // ext_data_control_manager_v1
  Wlr,   // zwlr_data_control_manager_v1
};

inline constexpr char ExtDataControlInterface[] = "ext_data_control_manager_v1";
inline constexpr char WlrDataControlInterface[] = "zwlr_data_control_manager_v1";
inline constexpr char SeatInterface[] = "wl_seat";

// The staged protocol wins over the older one; either needs a seat, whose clipboard it serves.
TDataControlKind ChooseDataControl(const std::vector<TWaylandGlobal>& globals);

}  // namespace kestrix
