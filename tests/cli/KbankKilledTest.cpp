// kbank on the real X11 clipboard, killed with SIGKILL at each of its file operations (the
// kill_point shim), with xclip as the other program: the clipboard file is the old one or the new
// one, whole, and the next kbank finds nothing in its way and leaves nothing behind.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "archive/Leftovers.h"
#include "options/Options.h"
#include "store/ClipWriteLock.h"
#include "store/TempFile.h"
#include "support/BankFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using TFiles = std::set<std::string>;

// The folder's names, in order, for comparing whole listings.
TFiles FilesIn(const std::string& directory) {
  const std::vector<std::string> names = test::FilesIn(directory);
  return {names.begin(), names.end()};
}

// Runs a program and waits for it: its exit code, or -1 when it was killed or did not end.
int RunWaiting(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               const QByteArray& input = {}) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return -1;
  if (!input.isNull()) process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class KbankKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
    if (RunWaiting("sh", {"-c", "command -v xclip"}, env) != 0) GTEST_SKIP() << "no xclip";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  }
  void TearDown() override {
    if (!IsSkipped()) Offer("done");
  }
  // Offers the text with xclip, and waits until xclip owns the clipboard.
  void Offer(const QByteArray& text) {
    RunWaiting("xclip", {"-selection", "clipboard", "-i"}, env, text);
    for (int i = 0; i < 100; ++i) {
      QProcess read;
      read.start("xclip", {"-selection", "clipboard", "-o"});
      if (read.waitForFinished(2000) && read.readAllStandardOutput() == text) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  int Kbank(const QStringList& arguments, int killAt = 0) {
    QProcessEnvironment killed = env;
    if (killAt > 0) {
      killed.insert("LD_PRELOAD", KILL_POINT_PATH);
      killed.insert("KESTRIX_KILL_AT", QString::number(killAt));
    }
    return RunWaiting(KBANK_PATH, arguments, killed);
  }

  // The clipboard's text as xclip reads it; empty when nobody serves it, or when its owner died
  // answering, which leaves xclip waiting for good.
  static QByteArray Read(int waitMs = 5000) {
    QProcess read;
    read.start("xclip", {"-selection", "clipboard", "-o"});
    if (!read.waitForFinished(waitMs)) {
      read.kill();
      read.waitForFinished();
      return {};
    }
    return read.readAllStandardOutput();
  }

  test::TTempDir tmp;
  const std::string runtime = tmp / "runtime";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

// kbank run with `arguments` as the test's environment says (DISPLAY, TMPDIR, XDG_RUNTIME_DIR),
// killed just before its `point`th file operation, its errors written to `errorFile`: its exit
// code, or -1 when it was killed. A fork of our own rather than QProcess, which waits on the
// pipes that the clipboard server it leaves may hold.
int KilledKbank(const QStringList& arguments, int point, const std::string& errorFile) {
  std::vector<std::string> args{KBANK_PATH};
  for (const QString& argument : arguments) args.push_back(argument.toStdString());
  const pid_t child = ::fork();
  if (child == 0) {
    setenv("LD_PRELOAD", KILL_POINT_PATH, 1);
    setenv("KESTRIX_KILL_AT", std::to_string(point).c_str(), 1);
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(error, 2);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes of ours named `name`: a kbank server whose kbank ended is one of them, this
// process being their reaper (PR_SET_CHILD_SUBREAPER).
std::vector<pid_t> ChildrenNamed(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string command;
      if (std::getline(comm, command) && command == name) found.push_back(pid);
    }
  }
  return found;
}

// Waits for a child to end: whether SIGKILL ended it.
bool EndedKilled(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the clipboard server " << pid << " did not end once another program owned "
                << "the clipboard";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return true;
}

// Reaps what ended of the other children (the xclip processes that served an offer).
void ReapEnded() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// While it lives, the servers that kbank leaves become this process's children once kbank ends,
// so that the test can wait for them and learn how they ended.
struct TReaper {
  TReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~TReaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ReapEnded();
  }
  TReaper(const TReaper&) = delete;
  TReaper& operator=(const TReaper&) = delete;
};

// kbank put (the bank's clipboard) and kbank serve (a file a closing manager handed over) stopped
// at each file operation of kbank or of the server it leaves: the bank's files stay as they were,
// byte for byte; the manager's next start leaves nothing of the run in the temporary, runtime or
// bank folders; the next put serves the clipboard. A server killed once it owned the clipboard
// leaves it empty, as any X11 owner that dies does.
class KbankServerKilled : public KbankKilled, public ::testing::WithParamInterface<const char*> {};

TEST_P(KbankServerKilled, ChangesNoFileAndLeavesNothingAfterTheNextStart) {
  const std::string app = tmp / "app/";
  const std::string local = app + "LOCAL/";
  const std::string temp = tmp / "temp/";
  const std::string bankFile = local + "Work.clb";
  const QByteArray stored = "the stored text";
  env.insert("TMPDIR", QString::fromStdString(temp));
  const test::TEnv tmpDir("TMPDIR", temp), runtimeDir("XDG_RUNTIME_DIR", runtime);
  const TReaper reaper;
  using TContents = std::map<std::string, std::vector<std::uint8_t>>;
  const auto contents = [&] {
    TContents found;
    for (const auto& item : fs::recursive_directory_iterator(app))
      if (item.is_regular_file()) found[item.path()] = test::ReadBytes(item.path());
    return found;
  };
  const auto seed = [&] {
    for (const std::string& folder : {app, temp, runtime}) fs::remove_all(folder);
    fs::create_directories(local);
    fs::create_directories(temp);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    test::WriteBank(local, test::MakeHeader("Work", {"named"}));
    test::WriteTextClip(local + "Work.000", stored.toStdString());
    test::WriteTextClip(local + "Work.003", "another");
    TOptionsRecord options;
    SetDefaultOptions(options);
    options.BankCount = 1;
    test::WriteOptionsFile(app + OptionsFileName, options, {test::MakeEntry("Work")});
  };
  // What a closing manager that has ended since hands over (99999999: above any process id).
  const std::string offer = temp + OfferFilePrefix + "99999999-a1b2c3";
  const std::string command = GetParam();
  const QStringList args = command == "put"
                               ? QStringList{"put", QString::fromStdString(bankFile), "0"}
                               : QStringList{"serve", QString::fromStdString(offer)};
  int served = 0, emptied = 0;
  for (int point = 1;; ++point) {
    ASSERT_LT(point, 200) << "kbank never ends";
    SCOPED_TRACE("stopped at file operation " + std::to_string(point));
    seed();
    fs::copy_file(local + "Work.000", offer);
    Offer("before");
    const TContents before = contents();

    const std::string errorFile = tmp / "error.txt";
    const int code = KilledKbank(args, point, errorFile);
    const auto errorBytes = test::ReadBytes(errorFile);
    const QString error =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(errorBytes.data()),
                                     static_cast<qsizetype>(errorBytes.size())));
    // A failure is reported only for a server killed before it said how the put went.
    if (code == 1) {
      EXPECT_TRUE(error.contains("the clipboard server ended early")) << error.toStdString();
    }
    EXPECT_TRUE(contents() == before) << "a bank file changed";

    const QByteArray read = Read(1000);
    if (code == 0 && read == stored) ++served;
    // The old clipboard stays until a server owns it; a server killed then leaves none.
    if (read != stored) {
      EXPECT_TRUE(read == "before" || read.isEmpty()) << read.toStdString();
    }
    if (read.isEmpty()) ++emptied;
    Offer("taken");
    bool serverKilled = false;
    for (const pid_t server : ChildrenNamed("kbank-clipboard"))
      serverKilled = EndedKilled(server) || serverKilled;
    ReapEnded();

    // The manager's next start.
    TLoadedOptions loaded = LoadOptions(app);
    EXPECT_EQ(loaded.Errors, std::vector<std::string>{});
    RemoveLeftovers(*loaded.Banks);
    RemoveReleasedClipLocks();
    EXPECT_TRUE(contents() == before) << "a bank file changed";
    EXPECT_EQ(FilesIn(temp), TFiles{});
    EXPECT_EQ(FilesIn(runtime), TFiles{});
    EXPECT_EQ(FilesIn(local), (TFiles{"Work.clb", "Work.000", "Work.003"}));

    // The next put.
    EXPECT_EQ(Kbank({"put", QString::fromStdString(bankFile), "0"}), 0);
    EXPECT_EQ(Read(), stored);
    Offer("after");
    for (const pid_t server : ChildrenNamed("kbank-clipboard")) EXPECT_FALSE(EndedKilled(server));
    ReapEnded();
    EXPECT_TRUE(ChildrenNamed("kbank-clipboard").empty());
    if (HasFailure()) break;
    if (code == 0 && !serverKilled) {
      EXPECT_EQ(read, stored) << "the whole run";
      break;
    }
  }
  EXPECT_GT(served, 0);
  EXPECT_GT(emptied, 0);
}

INSTANTIATE_TEST_SUITE_P(PutAndServe, KbankServerKilled, ::testing::Values("put", "serve"),
                         [](const auto& testInfo) { return std::string(testInfo.param); });

// Stopped anywhere, a capture into a bank named by its file (which takes the bank's lock between
// machines too) leaves the old clipboard or the new one; the next capture is not refused, and
// then neither the bank's folder nor the runtime folder holds anything but the bank.
TEST_F(KbankKilled, CaptureLeavesTheOldOrTheNewClipboardAndNothingInTheWay) {
  const std::string bank = tmp / "bank/";
  const QString bankFile = QString::fromStdString(bank + "Work.clb");
  Offer("the new text");
  // The new clipboard as a capture that runs whole writes it.
  fs::create_directories(bank);
  test::WriteBank(bank, "Work");
  ASSERT_EQ(Kbank({"capture", bankFile, "0"}), 0);
  const auto captured = test::ReadBytes(bank + "Work.000");
  int olds = 0, news = 0;
  for (int point = 1;; ++point) {
    ASSERT_LT(point, 200) << "the capture never ends";
    SCOPED_TRACE("stopped at file operation " + std::to_string(point));
    fs::remove_all(bank);
    fs::remove_all(runtime);
    fs::create_directories(bank);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    test::WriteBank(bank, "Work");
    test::WriteTextClip(bank + "Work.000", "the old text");
    const auto old = test::ReadBytes(bank + "Work.000");
    const int code = Kbank({"capture", bankFile, "0"}, point);
    ASSERT_NE(code, 1);
    const auto now = test::ReadBytes(bank + "Work.000");
    ASSERT_TRUE(now == old || now == captured);
    (now == old ? olds : news)++;

    EXPECT_EQ(Kbank({"capture", bankFile, "0"}), 0) << "the next capture was refused";
    EXPECT_EQ(test::ReadBytes(bank + "Work.000"), captured);
    EXPECT_EQ(FilesIn(bank), (TFiles{"Work.clb", "Work.000"}));
    EXPECT_EQ(FilesIn(runtime), TFiles{});
    if (code == 0) break;
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

}  // namespace
}  // namespace kestrix
