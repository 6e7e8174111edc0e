// The data-control client against a headless sway (WaylandMain), with wl-copy, wl-paste and the
// test client data_control_offer as the other programs.
#include <QThread>

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "platform/wayland/DataControlChoice.h"
#include "platform/wayland/DataControlClient.h"
#include "platform/wayland/DataControlSelectionWatch.h"
#include "support/HeadlessCompositor.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaylandPrograms.h"

namespace kestrix {
namespace {

using test::StartOffer;

TEST(DataControlChoice, PrefersTheStagedProtocolAndNeedsASeat) {
  const TWaylandGlobal seat{"wl_seat", 7}, ext{"ext_data_control_manager_v1", 1},
      wlr{"zwlr_data_control_manager_v1", 2}, other{"wl_compositor", 5};
  struct TCase {
    std::vector<TWaylandGlobal> Globals;
    TDataControlKind Kind;
  } cases[] = {
      {{other, seat, wlr, ext}, TDataControlKind::Ext},
      {{seat, wlr}, TDataControlKind::Wlr},
      {{ext, seat}, TDataControlKind::Ext},
      {{wlr, ext}, TDataControlKind::None},  // no seat to serve
      {{seat, other}, TDataControlKind::None},
      {{seat, {"zwlr_data_control_manager_v1", 0}}, TDataControlKind::None},
      {{}, TDataControlKind::None},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ChooseDataControl(cases[i].Globals), cases[i].Kind) << "case " << i;
}

std::vector<std::string> All(const std::vector<std::string>& offered) { return offered; }

// The types data_control_offer has been asked for so far.
QStringList Asked(test::TOfferProcess& offer) {
  while (offer.Process.waitForReadyRead(300)) {
  }
  QStringList asked;
  for (const QByteArray& line : offer.Process.readAllStandardOutput().split('\n'))
    if (line.startsWith("asked ")) asked << QString::fromUtf8(line.mid(6));
  return asked;
}

std::string Text(const TSpillBuffer& bytes) {
  std::string text(bytes.Size(), '\0');
  return bytes.ReadAt(0, text.data(), text.size()) ? text : "(unreadable)";
}

class DataControl : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::THeadlessCompositor* sway = test::SessionSway();
    if (!sway || !sway->Running())
      GTEST_SKIP() << "no headless sway: " << (sway ? sway->Why() : std::string("none"));
  }
  // A file of the test's folder holding `bytes`, as a TYPE=FILE argument of data_control_offer.
  QString File(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return QString::fromStdString(dir / name);
  }
  test::TTempDir dir;
};

TEST_F(DataControl, BindsTheProtocolTheCompositorOffers) {
  TDataControlClient client;
  // Debian's sway offers only the wlroots protocol; a newer one offers both, and the staged one
  // is taken.
  EXPECT_EQ(client.Kind(), ChooseDataControl(client.Globals()));
  EXPECT_NE(client.Kind(), TDataControlKind::None);
}

TEST_F(DataControl, TellsAnEmptyClipboardFromAnUnreachableOne) {
  ASSERT_EQ(test::RunProgram("wl-copy", {"--clear"}).Exit, 0);
  {
    TDataControlClient client;
    EXPECT_EQ(client.Read(All).Status, TSelectionStatus::Empty);
  }
  test::TEnv nowhere("WAYLAND_DISPLAY", "no-such-compositor");
  TDataControlClient client;
  EXPECT_EQ(client.Kind(), TDataControlKind::None);
  EXPECT_EQ(client.Read(All).Status, TSelectionStatus::Unavailable);
}

TEST_F(DataControl, ReadsEveryOfferedTypeInTheOwnersOrder) {
  const std::string png("\x89PNG\r\n\x1a\n fake", 13);
  auto offer =
      StartOffer({"text/plain;charset=utf-8=" + File("text", "plain words"),
                  "text/html=" + File("html", "<b>bold</b>"), "image/png=" + File("png", png)});
  ASSERT_TRUE(offer);
  TDataControlClient client;
  TClipboardProgress progress;
  const TSelectionRead read = client.Read(All, &progress);
  ASSERT_EQ(read.Status, TSelectionStatus::Read);
  ASSERT_EQ(read.Targets.size(), 3u);
  EXPECT_EQ(read.Targets[0].Name, "text/plain;charset=utf-8");
  EXPECT_EQ(Text(read.Targets[0].Data), "plain words");
  EXPECT_EQ(read.Targets[1].Name, "text/html");
  EXPECT_EQ(Text(read.Targets[1].Data), "<b>bold</b>");
  EXPECT_EQ(read.Targets[2].Name, "image/png");
  EXPECT_EQ(Text(read.Targets[2].Data), png);
  EXPECT_TRUE(read.LeftOut.empty());
  EXPECT_EQ(progress.Bytes(), 11u + 11u + png.size());
}

// The whole capture has one deadline, which every piece moves on: a slow owner that keeps talking
// is read whole, and silent types cost one deadline in all: once one has used it up, the next is
// left out without being asked for.
TEST_F(DataControl, ASlowTypeIsReadWholeSilentOnesCostOneDeadlineInAll) {
  // The deadline is a second of silence: the slow type talks every 200 ms for longer than that.
  test::TEnv timeout("KESTRIX_CLIPBOARD_TIMEOUT", "1");
  std::string slow;
  for (int i = 0; slow.size() < 10 * 1024; ++i) slow += "line " + std::to_string(i) + "\n";
  auto offer = StartOffer({"text/plain=" + File("slow", slow) + "@200",
                           "text/html=" + File("html", "<i>after</i>"),
                           "application/x-silent=never", "application/x-also-silent=never"});
  ASSERT_TRUE(offer);
  TDataControlClient client;
  const auto start = std::chrono::steady_clock::now();
  const TSelectionRead read = client.Read(All);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(read.Status, TSelectionStatus::Read);
  ASSERT_EQ(read.Targets.size(), 2u);
  EXPECT_EQ(Text(read.Targets[0].Data), slow) << "the slow type came whole";
  EXPECT_EQ(Text(read.Targets[1].Data), "<i>after</i>");
  EXPECT_EQ(read.LeftOut, (std::vector<std::string>{"application/x-silent",
                                                    "application/x-also-silent (not read)"}));
  EXPECT_EQ(Asked(*offer), QStringList({"text/plain", "text/html", "application/x-silent"}));
  EXPECT_GT(seconds, 2.5);  // the slow type's ten pieces
  EXPECT_LT(seconds, 6.0);  // and one second for the silent ones
}

// A type that would take the clipboard file past the size limit is left out and named, whether it
// ends or never does; the capture goes on with the rest.
TEST_F(DataControl, ATypeOverTheSizeLimitIsLeftOutAndNamed) {
  test::TEnv limit("KESTRIX_CLIPBOARD_LIMIT", "3000000");
  for (const char* large : {"big", "endless"}) {
    SCOPED_TRACE(large);
    const QString bytes =
        std::string(large) == "endless" ? "endless" : File("big", std::string(4000000, 'b'));
    auto offer = StartOffer({"text/plain=" + File("text", "kept"), "application/x-large=" + bytes,
                             "text/html=" + File("html", "<i>after</i>")});
    ASSERT_TRUE(offer);
    TDataControlClient client;
    const TSelectionRead read = client.Read(All);
    ASSERT_EQ(read.Status, TSelectionStatus::Read);
    ASSERT_EQ(read.Targets.size(), 2u);
    EXPECT_EQ(Text(read.Targets[0].Data), "kept");
    EXPECT_EQ(Text(read.Targets[1].Data), "<i>after</i>");
    EXPECT_EQ(read.LeftOut, std::vector<std::string>{"application/x-large (too large)"});
  }
}

TEST_F(DataControl, ATypeWhoseOwnerEndsWhileSendingIsLeftOutNotStoredCut) {
  std::string slow(64 * 1024, 'x');
  auto offer = StartOffer({"text/plain=" + File("slow", slow) + "@100"});
  ASSERT_TRUE(offer);
  const qint64 pid = offer->Process.processId();
  QThread* killer = QThread::create([pid] {
    QThread::msleep(700);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  });
  killer->start();
  TDataControlClient client;
  const TSelectionRead read = client.Read(All);
  killer->wait();
  delete killer;
  EXPECT_TRUE(read.Targets.empty());
  EXPECT_EQ(read.LeftOut, std::vector<std::string>{"text/plain"});
}

TEST_F(DataControl, AnOfferIsServedUntilAnotherProgramTakesTheClipboard) {
  // Larger than a pipe holds, so that the sending waits for the reader again and again.
  std::string large(8 * 1024 * 1024, 'x');
  for (std::size_t i = 0; i < large.size(); i += 1000) large[i] = static_cast<char>('a' + i % 26);
  auto bytes = [](const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  };
  // A type made only when a program asks for it, for each program that does.
  std::atomic<int> made{0};
  TDataControlServer server;
  ASSERT_TRUE(server.Start({{"text/plain;charset=utf-8", bytes(large)},
                            {"text/html", bytes("<p>mine</p>")},
                            {"application/x-kestrix-binary", bytes(std::string("\0\1\xFF", 3))},
                            TOfferedType::MadeOnRequest("application/x-kestrix-made", [&] {
                              ++made;
                              return std::vector<std::uint8_t>{'m', 'a', 'd', 'e'};
                            })}));
  EXPECT_TRUE(server.Serving());
  EXPECT_EQ(test::WlPasteTypes(),
            QStringList({"text/plain;charset=utf-8", "text/html", "application/x-kestrix-binary",
                         "application/x-kestrix-made"}));
  EXPECT_EQ(made, 0) << "made before anyone asked";
  EXPECT_TRUE(test::WlPaste("text/plain;charset=utf-8").toStdString() == large);
  EXPECT_EQ(test::WlPaste("text/html"), "<p>mine</p>");
  EXPECT_EQ(test::WlPaste("application/x-kestrix-binary"), QByteArray("\0\1\xFF", 3));
  EXPECT_EQ(made, 0);
  EXPECT_EQ(test::WlPaste("application/x-kestrix-made"), "made");
  EXPECT_EQ(made, 1);
  // A reader that stops early breaks the pipe: the offer goes on, and this process with it.
  EXPECT_EQ(
      test::RunProgram("sh", {"-c", "wl-paste -n -t 'text/plain;charset=utf-8' | head -c 5"}).Out,
      QByteArray::fromStdString(large.substr(0, 5)));
  EXPECT_TRUE(server.Serving());
  EXPECT_EQ(test::WlPaste("text/html"), "<p>mine</p>");
  // Our own offer read through another client of this process does not wait for itself.
  TDataControlClient reader;
  EXPECT_EQ(reader.Read(All).Targets.size(), 4u);
  EXPECT_EQ(made, 2);

  ASSERT_TRUE(test::WlCopy("someone else's"));
  for (int i = 0; i < 100 && server.Serving(); ++i) QThread::msleep(20);
  EXPECT_FALSE(server.Serving());

  // The client that offers answers its own reading without the compositor, making the type too.
  TDataControlClient own;
  ASSERT_TRUE(own.Offer({TOfferedType::MadeOnRequest("application/x-kestrix-made", [] {
    return std::vector<std::uint8_t>{'o', 'w', 'n'};
  })}));
  const TSelectionRead read = own.Read(All);
  ASSERT_EQ(read.Targets.size(), 1u);
  EXPECT_EQ(Text(read.Targets[0].Data), "own");
}

TEST_F(DataControl, ReportsWhoTakesTheClipboard) {
  TDataControlClient watcher;
  std::vector<TSelectionChange> changes;
  watcher.OnSelectionChanged([&](const TSelectionChange& change) { changes.push_back(change); });
  auto waitForChange = [&] {
    for (int i = 0; i < 100 && changes.empty(); ++i) watcher.Dispatch(50);
    if (changes.empty()) return TSelectionChange{false, true};  // no change: fails either check
    TSelectionChange last = changes.back();
    changes.clear();
    return last;
  };
  ASSERT_TRUE(watcher.Offer({{"text/plain", std::make_shared<std::vector<std::uint8_t>>(1, 'a')}}));
  TSelectionChange change = waitForChange();
  EXPECT_TRUE(change.Offered && change.Ours);

  ASSERT_EQ(test::RunProgram("wl-copy", {"other"}).Exit, 0);
  change = waitForChange();
  EXPECT_TRUE(change.Offered && !change.Ours);
  EXPECT_FALSE(watcher.Offering());

  ASSERT_EQ(test::RunProgram("wl-copy", {"--clear"}).Exit, 0);
  change = waitForChange();
  EXPECT_FALSE(change.Offered);
}

TEST_F(DataControl, TheWatchSeesEveryNewOwnerAfterItsMarkOnly) {
  TDataControlSelectionWatch watch;
  ASSERT_TRUE(watch.Available());
  ASSERT_TRUE(test::WlCopy("before the mark"));
  watch.Mark();
  EXPECT_FALSE(watch.WaitForNewOwner(300)) << "a copy made before the mark counted";
  ASSERT_EQ(test::RunProgram("wl-copy", {"after the mark"}).Exit, 0);
  EXPECT_TRUE(watch.WaitForNewOwner(5000));
  // Each later copy counts again after a new mark.
  watch.Mark();
  ASSERT_EQ(test::RunProgram("wl-copy", {"once more"}).Exit, 0);
  EXPECT_TRUE(watch.WaitForNewOwner(5000));
}

}  // namespace
}  // namespace kestrix
