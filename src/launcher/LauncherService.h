#pragma once
// The running launcher on the session bus: `kestrix --paste 3` and the other commands of the
// desktop's own shortcuts reach it here, and `kestrix --status` asks it what it holds.
#include <QObject>
#include <QString>

#include "launcher/LauncherCommandLine.h"

namespace kestrix {

class TLauncher;

inline constexpr char LauncherServiceName[] = "Kestrix.Launcher";
inline constexpr char LauncherServicePath[] = "/Kestrix/Launcher";
inline constexpr char LauncherServiceInterface[] = "Kestrix.Launcher";

class TLauncherService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Kestrix.Launcher")
 public:
  explicit TLauncherService(TLauncher& launcher);
  ~TLauncherService() override;
  // Takes the name on the session bus; false when there is no bus or the name is taken.
  bool Register();

 public slots:
  // Runs the named action (ActionName) once the call has been answered, so that the caller does
  // not wait on menus. Answers "" when it will run, else why not.
  QString Run(const QString& action, int number);
  QString Status();

 private:
  TLauncher& launcher_;
  bool registered_ = false;
};

// Hands `request` (Act or Status) to the running launcher, waiting up to `waitMs` for it to
// appear on the bus (it may be starting); prints what it answers. The exit code: 0 done, 1 not.
int AskRunningLauncher(const TLauncherRequest& request, int waitMs);

}  // namespace kestrix
