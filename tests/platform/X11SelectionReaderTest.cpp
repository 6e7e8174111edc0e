// Our own selection reader against an owner that answers late, never, or in INCR pieces: every
// stored block matches its target byte for byte, and a target that cannot be read is left out
// and named, never stored empty or under another name. Skipped without a display.
#include <QGuiApplication>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/ClipTransfer.h"
#include "platform/HtmlFormat.h"
#include "platform/linux/DesktopServices.h"
#include "store/Banks.h"
#include "store/BankFormat.h"
#include "store/ClipFile.h"
#include "support/BankFixture.h"
#include "support/HostileOwners.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "platform/linux/X11SelectionReader.h"
#include "platform/linux/X11SelectionWatch.h"

namespace kestrix {
namespace {

// The test owner of the clipboard (tests/support/SelectionServer.cpp), running while in scope.
class TSelectionServer {
 public:
  explicit TSelectionServer(const QStringList& arguments) {
    process_.start(SELECTION_SERVER_PATH, arguments);
    ready_ = process_.waitForReadyRead(5000) && process_.readLine().startsWith("ready");
  }
  ~TSelectionServer() {
    process_.kill();
    process_.waitForFinished();
  }
  bool Ready() const { return ready_; }

 private:
  QProcess process_;
  bool ready_ = false;
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~TScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class X11SelectionReading : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "no X display";
  }
  QString File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return QString::fromStdString(dir / name);
  }
  test::TTempDir dir;
};

std::map<std::string, std::string> ByName(const TClipboardSnapshot& snapshot) {
  std::map<std::string, std::string> blocks;
  for (const auto& f : snapshot.Formats) {
    std::string key = f.Format == CF_TEXT ? "CF_TEXT" : f.Format == CF_DIB ? "CF_DIB" : f.Name;
    EXPECT_FALSE(blocks.count(key)) << key << " stored twice";
    const THandle data = f.Spilled ? BlockOfSpilled(*f.Spilled) : f.Data;
    blocks[key] = std::string(reinterpret_cast<const char*>(data.Data()), data.Size());
  }
  return blocks;
}

// A run of kbank as a child of its own, with the most memory it ever held (its peak resident
// set, as the kernel counted it).
struct TKbankRun {
  int Exit = -1;
  std::string Err;
  long PeakKb = 0;
};
// Starts kbank with its error output going to `errFile`; 0 when it cannot be started.
pid_t SpawnKbank(const std::vector<std::string>& arguments, const std::string& errFile) {
  // The child shares this process's memory until it runs kbank, and the kernel counts this
  // process's peak for it: that peak starts afresh here.
  std::ofstream("/proc/self/clear_refs") << "5";
  std::vector<char*> argv{const_cast<char*>(KBANK_PATH)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KBANK_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : 0;
}

TKbankRun RunKbank(const std::vector<std::string>& arguments, const std::string& errFile) {
  TKbankRun run;
  const pid_t pid = SpawnKbank(arguments, errFile);
  if (pid == 0) return run;
  int status = 0;
  rusage usage{};
  // Generous: only so that a capture that never ends fails the test instead of hanging it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ::kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << "kbank did not end";
      return run;
    }
    ::usleep(20000);
  }
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto err = test::ReadBytes(errFile);
  run.Err.assign(err.begin(), err.end());
  run.PeakKb = usage.ru_maxrss;
  return run;
}

// The stored formats of a clipboard file, by number, as they would be put back.
std::map<std::uint32_t, std::string> StoredBlocks(const std::string& path) {
  std::vector<TStoredFormat> formats;
  std::map<std::uint32_t, std::string> blocks;
  if (ReadStoredFormats(path, formats) != TPutResult::Put) return blocks;
  for (const TStoredFormat& f : formats)
    blocks[f.Id < FirstRegisteredFormat ? f.Id : FirstRegisteredFormat] =
        std::string(reinterpret_cast<const char*>(f.Data.Data()), f.Data.Size());
  return blocks;
}

// This process's peak resident set (VmHWM), in KiB.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A memory bound, not a speed bound: far below the gigabytes an endless owner would take.
constexpr long PeakLimitKb = 512 * 1024;

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Each reader and watch holds one connection of its own and gives it back when it goes, also
// when it could not use it (no XFIXES) or could not connect at all; far more objects than the
// server takes clients (256) come and go.
TEST_F(X11SelectionReading, ConnectionsGoWithTheirReadersAndWatches) {
  const std::size_t before = OpenDescriptors();
  for (int i = 0; i < 400; ++i) {
    TX11SelectionReader reader;
    TX11SelectionWatch watch;
    ASSERT_TRUE(reader.Connected()) << i;
    ASSERT_TRUE(watch.Available()) << i;
  }
  {
    test::TEnv nowhere("DISPLAY", ":9999");
    TX11SelectionReader reader;
    TX11SelectionWatch watch;
    EXPECT_FALSE(reader.Connected());
    EXPECT_FALSE(watch.Available());
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(X11SelectionReading, SlowAndIncrementalTargetsArriveWholeUnderTheirOwnNames) {
  std::string big(50 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  for (auto& byte : big) byte = static_cast<char>(random());
  const std::string text = "Grüße, мир";
  const std::string html = "<b>bold</b>";
  // The text answers after 6 s, past the point where a reader that gives up early would file the
  // next answer under it.
  TSelectionServer server({"text/plain;charset=utf-8=" + File("text", text) + "@6000",
                           "application/x-kestrix-big=" + File("big", big),
                           "text/html=" + File("html", html)});
  ASSERT_TRUE(server.Ready());

  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  EXPECT_TRUE(snapshot.LeftOut.empty());
  auto blocks = ByName(snapshot);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks["CF_TEXT"], text + '\0');
  EXPECT_TRUE(blocks["application/x-kestrix-big"] == big);
  EXPECT_EQ(HtmlFromHtmlFormat(blocks[HtmlFormatName]), html);
  EXPECT_GE(progress.Bytes(), big.size());
}

TEST_F(X11SelectionReading, ATargetThatNeverAnswersIsLeftOutAndNamed) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  // The text first: once a type has been silent for a whole timeout, the capture reads no more.
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-never=" + File("never", "zzz") + "@-1"});
  ASSERT_TRUE(server.Ready());

  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  EXPECT_EQ(snapshot.LeftOut, std::vector<std::string>{"application/x-never"});
  auto blocks = ByName(snapshot);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks["CF_TEXT"], std::string("kept") + '\0');
}

// The whole capture has one deadline: silent owners cost one timeout in all, and what is not
// read by then is left out, named, without being asked for.
TEST_F(X11SelectionReading, SilentTypesCostOneTimeoutInAll) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "2");
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-one=" + File("one", "1") + "@-1",
                           "application/x-two=" + File("two", "2") + "@-1",
                           "application/x-three=" + File("three", "3") + "@-1"});
  ASSERT_TRUE(server.Ready());
  const auto started = std::chrono::steady_clock::now();
  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(snapshot.Readable);
  // The first silent type was asked and is unreadable; the others were never asked.
  EXPECT_EQ(snapshot.LeftOut,
            (std::vector<std::string>{"application/x-one", "application/x-two (not read)",
                                      "application/x-three (not read)"}));
  EXPECT_EQ(ByName(snapshot)["CF_TEXT"], std::string("kept") + '\0');
  // One timeout of 2 s, not three; the bound leaves room for a loaded machine.
  EXPECT_LT(took, std::chrono::milliseconds(5500));
}

// Owners that never answer some types, before or instead of their text (tests/support/
// HostileOwners.h), against kbank capture: the text is asked first and stored wherever it
// answers, the silent type is named, the types never asked are named as not read, and the whole
// capture costs one deadline.
TEST_F(X11SelectionReading, KbankCaptureAsksTheTextFirstOfHostileOwners) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", test::HostileOwnerTimeout);
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  test::WriteTextClip(dir / "Work.004", "before");
  for (const test::THostileOwner& owner : test::HostileOwners()) {
    SCOPED_TRACE(owner.Name);
    const auto before = test::ReadBytes(dir / "Work.004");
    TSelectionServer server(test::HostileOwnerArguments(owner, dir.Path(), true));
    ASSERT_TRUE(server.Ready());
    const auto started = std::chrono::steady_clock::now();
    const TKbankRun run = RunKbank({"capture", dir / "Work.clb", "4"}, dir / "err");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, test::HostileOwnerSeconds);
    std::string named = "kbank: Some formats could not be read: ";
    for (std::size_t i = 0; i < owner.LeftOut.size(); ++i)
      named += (i ? ", " : "") + owner.LeftOut[i];
    named += "\n";
    if (owner.Text.empty()) {
      EXPECT_EQ(run.Exit, 1);
      EXPECT_EQ(run.Err, "kbank: cannot read the desktop clipboard\n" + named);
      EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
    } else {
      EXPECT_EQ(run.Exit, 0);
      EXPECT_EQ(run.Err, named);
      EXPECT_EQ(StoredBlocks(dir / "Work.004"),
                (std::map<std::uint32_t, std::string>{{CF_TEXT, owner.Text + '\0'}}));
    }
  }
}

// A capture told to stop (the window closes) gives up its silent owner at once instead of waiting
// out the timeout, so that it can be joined.
TEST_F(X11SelectionReading, AStopEndsTheWaitForASilentOwner) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "30");
  TSelectionServer server({"UTF8_STRING=" + File("text", "never") + "@-1"});
  ASSERT_TRUE(server.Ready());
  std::atomic<bool> stop{false};
  TClipboardProgress progress;
  progress.StopWhen(&stop);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  ReadX11Clipboard(progress);
  const auto took = std::chrono::steady_clock::now() - started;
  stopper.join();
  EXPECT_LT(took, std::chrono::seconds(5)) << "not the 30 s timeout";
}

// A type that would take the clipboard file past what its 32-bit sizes can say is left out and
// named, sent whole or in pieces; the rest of the capture goes on.
TEST_F(X11SelectionReading, ATypeOverTheSizeLimitIsLeftOutAndNamed) {
  TScopedEnv limit("KESTRIX_CLIPBOARD_LIMIT", "100000");
  TSelectionServer server({"UTF8_STRING=" + File("text", "kept"),
                           "application/x-whole=" + File("whole", std::string(150000, 'w')),
                           "application/x-pieces=" + File("pieces", std::string(2000000, 'p'))});
  ASSERT_TRUE(server.Ready());
  TClipboardProgress progress;
  TClipboardSnapshot snapshot = ReadX11Clipboard(progress);
  ASSERT_TRUE(snapshot.Readable);
  std::set<std::string> leftOut(snapshot.LeftOut.begin(), snapshot.LeftOut.end());
  EXPECT_EQ(leftOut, (std::set<std::string>{"application/x-whole (too large)",
                                            "application/x-pieces (too large)"}));
  auto blocks = ByName(snapshot);
  EXPECT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks["CF_TEXT"], std::string("kept") + '\0');
}

// An owner that never stops sending: the target is cut at the size limit, the small one given
// as KESTRIX_CLIPBOARD_LIMIT or the clipboard file's own of nearly 2 GiB, left out and named, and
// the rest stored. Past a few tens of megabytes the bytes go to an unnamed temporary file, so the
// peak memory of kbank stays far below what it read, and nothing is left in TMPDIR.
TEST_F(X11SelectionReading, KbankCutsAnEndlessTargetAtTheSizeLimitWithMemoryBounded) {
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  const std::string temp = dir / "temp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  TScopedEnv tmpdir("TMPDIR", temp.c_str());
  for (const char* limit : {"1000000", ""}) {
    SCOPED_TRACE(*limit ? limit : "default limit");
    std::unique_ptr<TScopedEnv> scoped;
    if (*limit) scoped = std::make_unique<TScopedEnv>("KESTRIX_CLIPBOARD_LIMIT", limit);
    TSelectionServer server(
        {"--endless", "application/x-endless", "UTF8_STRING=" + File("text", "kept")});
    ASSERT_TRUE(server.Ready());
    const TKbankRun run = RunKbank({"capture", dir / "Work.clb", "4"}, dir / "err");
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err,
              "kbank: Some formats could not be read: application/x-endless (too large)\n");
    EXPECT_LT(run.PeakKb, PeakLimitKb);
    const auto blocks = StoredBlocks(dir / "Work.004");
    EXPECT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.count(CF_TEXT) ? blocks.at(CF_TEXT) : "", std::string("kept") + '\0');
    EXPECT_TRUE(test::FilesIn(temp).empty());
  }
}

// A full disk (the full_disk shim), where the bank lies or where the capture keeps a large type,
// is named as the reason: the clipboard file stays as it was, or the type is left out.
TEST_F(X11SelectionReading, KbankNamesAFullDiskAsTheReason) {
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  test::WriteTextClip(dir / "Work.004", "before");
  const auto before = test::ReadBytes(dir / "Work.004");
  const std::string temp = dir / "temp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  TScopedEnv tmpdir("TMPDIR", temp.c_str());
  {
    TSelectionServer server({"UTF8_STRING=" + File("text", "kept")});
    ASSERT_TRUE(server.Ready());
    TScopedEnv preload("LD_PRELOAD", FULL_DISK_PATH);
    TScopedEnv full("KESTRIX_FULL_DIR", dir.Path().c_str());
    const TKbankRun run = RunKbank({"capture", dir / "Work.clb", "4"}, temp + "/../err");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "kbank: cannot write " + dir / "Work.004" + ": No space left on device\n");
    EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
  }
  // Past what a capture keeps in memory, a type goes to TMPDIR. (Nothing the failed capture made,
  // such as a lock without its record, holds this one up.)
  const QString big = File("big", std::string(TSelectionCapture::MemoryBudget + (1u << 20), 'b'));
  TSelectionServer server(
      {"UTF8_STRING=" + File("text", "kept"), "application/x-kestrix-big=" + big});
  ASSERT_TRUE(server.Ready());
  TScopedEnv preload("LD_PRELOAD", FULL_DISK_PATH);
  TScopedEnv full("KESTRIX_FULL_DIR", temp.c_str());
  const TKbankRun run = RunKbank({"capture", dir / "Work.clb", "4"}, dir / "err");
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Err,
            "kbank: Some formats could not be read: application/x-kestrix-big (No space left on "
            "device)\n");
  EXPECT_EQ(StoredBlocks(dir / "Work.004"),
            (std::map<std::uint32_t, std::string>{{CF_TEXT, std::string("kept") + '\0'}}));
}

// A capture killed while a target goes to its temporary file leaves nothing behind: the file never
// had a name.
TEST_F(X11SelectionReading, AKilledCaptureLeavesNoTemporaryFile) {
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  const std::string temp = dir / "temp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  TScopedEnv tmpdir("TMPDIR", temp.c_str());
  TSelectionServer server({"--endless", "application/x-endless"});
  ASSERT_TRUE(server.Ready());
  const pid_t pid = SpawnKbank({"capture", dir / "Work.clb", "4"}, dir / "err");
  ASSERT_NE(pid, 0);
  // Killed once it holds a file in TMPDIR open.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  bool spilling = false;
  for (int i = 0; i < 3000 && !spilling; ++i) {
    for (const std::string& fd : test::FilesIn(fds)) {
      std::error_code ec;
      spilling =
          spilling || std::filesystem::read_symlink(fds + fd, ec).string().rfind(temp, 0) == 0;
    }
    if (!spilling) ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(spilling) << "kbank never wrote to TMPDIR";
  EXPECT_TRUE(test::FilesIn(temp).empty());
}

// A target larger than what a capture keeps in memory is stored byte for byte from the temporary
// file, without ever being held whole: kbank's peak stays below its size.
TEST_F(X11SelectionReading, KbankStoresALargeTargetByteForByteWithoutHoldingItWhole) {
  constexpr std::size_t Size = 160u << 20;
  auto bytes = [] {
    std::string big(Size, '\0');
    std::mt19937 random(11);
    for (std::size_t i = 0; i < big.size(); i += 4) {
      const std::uint32_t word = random();
      std::memcpy(&big[i], &word, 4);
    }
    return big;
  };
  // Made again afterwards rather than kept: kbank starts from this process, whose memory then
  // counts for it until it has started.
  const QString bigFile = File("big", bytes());
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  TSelectionServer server(
      {"UTF8_STRING=" + File("text", "kept"), "application/x-kestrix-big=" + bigFile});
  ASSERT_TRUE(server.Ready());
  const TKbankRun run = RunKbank({"capture", dir / "Work.clb", "2"}, dir / "err");
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Err, "");
  EXPECT_LT(run.PeakKb, static_cast<long>(Size / 1024));
  std::vector<TStoredFormat> formats;
  ASSERT_EQ(ReadStoredFormats(dir / "Work.002", formats), TPutResult::Put);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[1].Name, "application/x-kestrix-big");
  EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(formats[1].Data.Data()),
                               formats[1].Data.Size()) == bytes());
}

// The window's paste reads through ReadX11Clipboard on a thread of its own and stores the
// snapshot with CaptureClipboard: the same bound holds there.
TEST_F(X11SelectionReading, ThePasteOfTheWindowCutsAnEndlessTargetWithMemoryBounded) {
  const std::string temp = dir / "temp";
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  TScopedEnv tmpdir("TMPDIR", temp.c_str());
  TSelectionServer server(
      {"--endless", "application/x-endless", "UTF8_STRING=" + File("text", "kept")});
  ASSERT_TRUE(server.Ready());
  // The peak is counted afresh from here: what earlier tests of this process held does not count.
  std::ofstream("/proc/self/clear_refs") << "5";
  TClipboardProgress progress;
  TSnapshotClipboard snapshot(ReadX11Clipboard(progress));
  EXPECT_EQ(snapshot.LeftOut(), std::vector<std::string>{"application/x-endless (too large)"});
  ASSERT_EQ(::mkdir((dir / "LOCAL").c_str(), 0700), 0);
  test::WriteBank(dir / "LOCAL/", test::MakeHeader("Work"));
  TBanks banks(dir.Path());
  const auto entry = test::MakeEntry("Work");
  banks.LoadBanks(&entry, 1);
  TBankItem* bank = banks.BankAt(0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(CaptureClipboard(snapshot, banks, *bank, 1), TCaptureResult::Captured);
  EXPECT_LT(PeakKb(), PeakLimitKb);
  EXPECT_GE(progress.Bytes(), ClipboardSizeLimit() - (1u << 20));
  EXPECT_TRUE(test::FilesIn(temp).empty());
}

TEST_F(X11SelectionReading, KbankCaptureReportsWhatItLeftOutAndWhenItCannotReadAtAll) {
  TScopedEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  test::WriteBank(dir.Path(), test::MakeHeader("Work"));
  const QString bank = QString::fromStdString(dir / "Work.clb");
  auto kbank = [&](int& exitCode, QByteArray& err) {
    QProcess process;
    process.start(KBANK_PATH, {"capture", bank, "4"});
    ASSERT_TRUE(process.waitForFinished(20000));
    exitCode = process.exitCode();
    err = process.readAllStandardError();
  };
  int exitCode = -1;
  QByteArray err;
  {
    TSelectionServer server({"text/plain=" + File("text", "kept"),
                             "application/x-never=" + File("never", "zzz") + "@-1"});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(err.toStdString(), "kbank: Some formats could not be read: application/x-never\n");
    auto file = test::ReadBytes(dir / "Work.004");
    ASSERT_GE(file.size(), sizeof(TClipFileHeader));
    TClipFileHeader header;
    std::memcpy(&header, file.data(), sizeof header);
    EXPECT_EQ(header.FormatCount, 1u);
    EXPECT_EQ(header.ClipType, ctText);
  }
  const auto before = test::ReadBytes(dir / "Work.004");
  {
    TSelectionServer server({"--no-targets", "text/plain=" + File("text", "other")});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err.toStdString(), "kbank: cannot read the desktop clipboard\n");
    EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
  }
  {
    // Its only type stays silent: that clipboard cannot be read, which is not "empty", and the
    // type is named.
    TSelectionServer server({"text/plain=" + File("text", "never") + "@-1"});
    ASSERT_TRUE(server.Ready());
    kbank(exitCode, err);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err.toStdString(),
              "kbank: cannot read the desktop clipboard\n"
              "kbank: Some formats could not be read: text/plain\n");
    EXPECT_EQ(test::ReadBytes(dir / "Work.004"), before);
  }
}

}  // namespace
}  // namespace kestrix
