#include "platform/wayland/DataControlChoice.h"

#include <algorithm>

namespace kestrix {

TDataControlKind ChooseDataControl(const std::vector<TWaylandGlobal>& globals) {
  auto offered = [&](const char* name) {
    return std::any_of(globals.begin(), globals.end(), [&](const TWaylandGlobal& global) {
      return global.Interface == name && global.Version >= 1;
    });
  };
  if (!offered(SeatInterface)) return TDataControlKind::None;
  if (offered(ExtDataControlInterface)) return TDataControlKind::Ext;
  if (offered(WlrDataControlInterface)) return TDataControlKind::Wlr;
  return TDataControlKind::None;
}

}  // namespace kestrix
