#include "support/KdeStack.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrix::test {

namespace {

constexpr char Socket[] = "kestrix-kwin";
constexpr int StartWaitMs = 20000;
constexpr char PortalKde[] = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde";
constexpr char Portal[] = "/usr/libexec/xdg-desktop-portal";
constexpr char KWin[] = "/usr/bin/kwin_wayland";

constexpr char ReportPath[] = "/kestrix/kwin_windows";
constexpr char ReportInterface[] = "org.kestrix.KWinWindows";
constexpr int ScriptWaitMs = 5000;

// What KWin's scripting tells of every window: the caption, then the frame and the output's whole
// area as eight numbers (x, y, width, height), one Window call each; then Done.
constexpr char WindowsScript[] = R"(
const windows = workspace.clientList();
for (let i = 0; i < windows.length; ++i) {
  const frame = windows[i].frameGeometry;
  const output = workspace.clientArea(KWin.FullScreenArea, windows[i]);
  callDBus(SERVICE, PATH, INTERFACE, "Window", windows[i].caption,
           [frame.x, frame.y, frame.width, frame.height,
            output.x, output.y, output.width, output.height].join(" "));
}
callDBus(SERVICE, PATH, INTERFACE, "Done");
)";

// Takes the calls of that script.
class TWindowReport : public QDBusVirtualObject {
 public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> arguments = message.arguments();
    if (message.member() == "Window" && arguments.size() == 2) {
      const QStringList numbers = arguments[1].toString().split(' ');
      if (numbers.size() == 8) {
        const auto at = [&](int i) { return static_cast<int>(std::lround(numbers[i].toDouble())); };
        Windows.push_back({arguments[0].toString().toStdString(), QRect(at(0), at(1), at(2), at(3)),
                           QRect(at(4), at(5), at(6), at(7))});
      }
    } else if (message.member() == "Done") {
      Done = true;
    }
    connection.send(message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<TKWinWindow> Windows;
  bool Done = false;
};

QDBusMessage AskKWin(const QString& path, const QString& interface, const QString& method,
                     const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", path, interface, method);
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, ScriptWaitMs);
}

bool NameOnBus(const char* name) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QString::fromLatin1(name));
}

// The processes whose parent is this one, but for those in `known`.
std::vector<pid_t> ChildrenBut(const std::vector<pid_t>& known) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    const pid_t pid = std::stoi(name);
    if (parent == ::getpid() && std::find(known.begin(), known.end(), pid) == known.end())
      found.push_back(pid);
  }
  return found;
}

}  // namespace

TKdeStack::TKdeStack() : before_(ChildrenBut({})) {
  for (const char* program : {KWin, Portal, PortalKde}) {
    if (!QFile::exists(program)) {
      why_ = std::string("no ") + program +
             ": needs kwin-wayland, xdg-desktop-portal and xdg-desktop-portal-kde "
             "(scripts/install-deps.sh)";
      return;
    }
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || std::string(address).find("kestrix-bus-") == std::string::npos) {
    why_ = "needs a session bus of the tests' own";
    return;
  }
  // What the services start and leave is ours to stop, also where init reaps no orphans.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::filesystem::create_directories(dir_ / "runtime");
  std::filesystem::create_directories(dir_ / "home");
  ::chmod((dir_ / "runtime").c_str(), 0700);
  // A copy has no file capability (cap_sys_resource), which containers refuse to start; KWin
  // finds its own parts by its name, which the copy keeps.
  const std::string kwin = dir_ / "kwin_wayland";
  if (!QFile::copy(KWin, QString::fromStdString(kwin))) {
    why_ = "cannot copy kwin_wayland";
    return;
  }
  QProcessEnvironment env = Environment();
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  if (!Start(QString::fromStdString(kwin),
             {"--virtual", "--no-lockscreen", "--socket", Socket, "--width", "1024", "--height",
              "768"},
             env, "org.kde.kglobalaccel"))
    return;
  env = Environment();
  env.insert("QT_QPA_PLATFORM", "wayland");
  if (!Start(PortalKde, {}, env, "org.freedesktop.impl.portal.desktop.kde")) return;
  Start(Portal, {"-r"}, Environment(), "org.freedesktop.portal.Desktop");
}

TKdeStack::~TKdeStack() { StopAll(); }

QProcessEnvironment TKdeStack::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_ / "runtime"));
  env.insert("HOME", QString::fromStdString(dir_ / "home"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_ / "home/.config"));
  env.insert("XDG_CURRENT_DESKTOP", "KDE");
  env.insert("XDG_SESSION_TYPE", "wayland");
  env.insert("WAYLAND_DISPLAY", QString::fromStdString(WaylandDisplay()));
  env.remove("DISPLAY");
  return env;
}

std::string TKdeStack::WaylandDisplay() const { return dir_ / (std::string("runtime/") + Socket); }

std::vector<TKWinWindow> TKdeStack::Windows() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  TWindowReport report;
  if (!bus.registerVirtualObject(ReportPath, &report)) return {};
  const QString name = QString("kestrix_windows_%1").arg(++scripts_);
  const std::string file = dir_ / (name.toStdString() + ".js");
  {
    std::ofstream script(file);
    script << "const SERVICE = \"" << bus.baseService().toStdString() << "\", PATH = \""
           << ReportPath << "\", INTERFACE = \"" << ReportInterface << "\";\n"
           << WindowsScript;
  }
  const QDBusMessage loaded = AskKWin("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                      {QString::fromStdString(file), name});
  if (loaded.type() == QDBusMessage::ReplyMessage && !loaded.arguments().isEmpty()) {
    const int id = loaded.arguments()[0].toInt();
    // KWin 5 puts the loaded script at /ID, later ones at /Scripting/ScriptID.
    for (const QString& path : {QString("/%1").arg(id), QString("/Scripting/Script%1").arg(id)})
      if (AskKWin(path, "org.kde.kwin.Script", "run", {}).type() == QDBusMessage::ReplyMessage)
        break;
    static_cast<void>(QTest::qWaitFor([&] { return report.Done; }, ScriptWaitMs));
    AskKWin("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name});
  }
  bus.unregisterObject(ReportPath);
  return report.Done ? report.Windows : std::vector<TKWinWindow>();
}

bool TKdeStack::Start(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& env, const char* busName) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(env);
  process->setStandardOutputFile(QString::fromStdString(dir_ / "services.log"), QIODevice::Append);
  process->setStandardErrorFile(QString::fromStdString(dir_ / "services.log"), QIODevice::Append);
  // Gone with the test program, also when that is killed at a timeout.
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process->start(program, arguments);
  QProcess* started = process.get();
  services_.push_back(std::move(process));
  if (!started->waitForStarted(5000) ||
      !QTest::qWaitFor(
          [&] { return NameOnBus(busName) || started->state() == QProcess::NotRunning; },
          StartWaitMs) ||
      !NameOnBus(busName)) {
    std::ifstream log(dir_ / "services.log");
    std::string text((std::istreambuf_iterator<char>(log)), {});
    if (text.size() > 1500) text = text.substr(text.size() - 1500);
    why_ = program.toStdString() + " did not take " + busName + " on the bus:\n" + text;
    return false;
  }
  return true;
}

void TKdeStack::StopAll() {
  // What ran before the stack, such as the tests' own session bus, is not the stack's to stop.
  std::vector<pid_t> known = before_;
  for (const auto& service : services_) known.push_back(static_cast<pid_t>(service->processId()));
  // The last started first: the portal leaves before the programs it talks to.
  for (auto service = services_.rbegin(); service != services_.rend(); ++service) {
    (*service)->terminate();
    if (!(*service)->waitForFinished(5000)) {
      (*service)->kill();
      (*service)->waitForFinished(5000);
    }
  }
  services_.clear();
  // The rest are services that the stack's programs started and left to their parent's parent.
  for (pid_t orphan : ChildrenBut(known)) {
    ::kill(orphan, SIGTERM);
    for (int i = 0; i < 500 && ::waitpid(orphan, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::kill(orphan, 0) == 0) {
      ::kill(orphan, SIGKILL);
      ::waitpid(orphan, nullptr, 0);
    }
  }
}

}  // namespace kestrix::test
