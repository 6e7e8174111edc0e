#pragma once
// One manager per data folder. A second manager started on the same AppDir (by hand, from the
// menu entry, from the launcher's tray) brings the running one's window to the front and leaves;
// managers on different data folders run side by side. A lock in AppDir decides, so that the
// rule holds also without a session bus; the bus carries the request to come to the front.
#include <string>

#include "base/UniqueFd.h"

namespace kestrix {

// What the decision needs of the session bus.
class IManagerBus {
 public:
  virtual ~IManagerBus() = default;
  // Whether there is a session bus to use.
  virtual bool Available() = 0;
  // Takes `name` for this process and answers its requests to come to the front; false when the
  // name is taken.
  virtual bool Claim(const std::string& name) = 0;
  // Asks the owner of `name` to bring its window to the front; false when none answered.
  virtual bool Activate(const std::string& name) = 0;
};

// The bus name of the manager of `appDir`: one per data folder, from a hash of the folder's
// canonical path, e.g. "Kestrix.Manager.F1a2b3c4d5e6f7081".
std::string ManagerBusName(const std::string& appDir);

// The file in AppDir whose lock the running manager holds, with its process number inside.
inline constexpr char ManagerLockName[] = ".kestrix-manager.lock";

class TManagerInstance {
 public:
  enum TDecision {
    Run,        // this process is the manager of the folder
    Activated,  // the running manager came to the front: leave with 0
    Refused,    // another manager runs on the folder and could not be asked: say why and leave
  };

  // Decides for `appDir`. `waitMs`: how long the running manager, which may itself be starting,
  // is given to take its name on the bus.
  TDecision Decide(const std::string& appDir, IManagerBus& bus, int waitMs = 5000);
  // After Refused: the text that says why.
  const std::string& Message() const { return message_; }

 private:
  TUniqueFd lock_;  // held for the life of the process
  std::string message_;
};

}  // namespace kestrix
