// Time until the viewer shows a large clipboard: a bank with a 30 MB text and a 30 MB picture
// (3600 x 2900 x 24), selected in the window the way the user does, from another bank. Each step
// is timed from the selection to the page being filled (text and pictures are shown at once).
// Run with QT_QPA_PLATFORM=offscreen or under Xvfb:
//   viewer_bench [ROUNDS]
// With --show, the window of the manager's home HOME (made by store_maker, its first bank of text
// clipboards current) is timed from its making until the text page shows clipboard 0, then from
// selecting clipboard 1 until the page shows it; then the peak resident memory of the process.
// Prints "start SECONDS select SECONDS peak MB" (bench/text_view.sh):
//   viewer_bench --show HOME
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "options/Options.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/BankFixture.h"
#include "support/ProcessMemory.h"
#include "support/TempDir.h"
#include "commands/WindowComposer.h"
#include "window/Form1.h"
#include "window/StringGrid.h"
#include "window/TextMemo.h"

using namespace kestrix;

namespace {

std::vector<std::uint8_t> Text(std::size_t size) {
  std::vector<std::uint8_t> text;
  text.reserve(size);
  static const char Line[] =
      "The quick brown fox jumps over the lazy dog, again and again. 0123456789\n";
  while (text.size() + sizeof Line < size) text.insert(text.end(), Line, Line + sizeof Line - 1);
  text.resize(size - 1, ' ');
  text.push_back(0);
  return text;
}

std::vector<std::uint8_t> Picture(std::int32_t width, std::int32_t height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride) * height);
  const std::uint32_t header = 40;
  const std::uint16_t planes = 1, bits = 24;
  std::memcpy(&dib[0], &header, 4);
  std::memcpy(&dib[4], &width, 4);
  std::memcpy(&dib[8], &height, 4);
  std::memcpy(&dib[12], &planes, 2);
  std::memcpy(&dib[14], &bits, 2);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &dib[40 + y * stride + x * 3];
      pixel[0] = static_cast<std::uint8_t>(x);
      pixel[1] = static_cast<std::uint8_t>(y);
      pixel[2] = static_cast<std::uint8_t>(x ^ y);
    }
  return dib;
}

// Seconds from the step to the window having handled everything it caused, the painting of the
// page included.
double Seconds(QWidget& window, const std::function<void()>& step) {
  const auto started = std::chrono::steady_clock::now();
  step();
  QApplication::processEvents();
  window.repaint();
  QApplication::processEvents();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Waits until the text page has loaded a text after `loads` and put all of it in, then paints.
void WaitForText(TForm1& form, TTextMemo& memo, int loads) {
  while (form.ViewerLoads(vpText) == loads || memo.Filling())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  form.repaint();
  QApplication::processEvents();
}

double Since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

int ShowText(std::string home) {
  if (!home.ends_with('/')) home += '/';
  TLinuxPlatform services(home);
  auto started = std::chrono::steady_clock::now();
  TWindowComposer manager(services.Platform, home);
  TForm1& form = manager.Window();
  auto* grid = form.findChild<TStringGrid*>("ClipGrid");
  auto* memo = form.findChild<TTextMemo*>("Memo1");
  form.resize(1000, 750);
  form.show();
  WaitForText(form, *memo, 0);
  const double start = Since(started);

  started = std::chrono::steady_clock::now();
  const int loads = form.ViewerLoads(vpText);
  grid->SetRow(2);
  grid->Click();
  WaitForText(form, *memo, loads);
  const double select = Since(started);
  std::printf("start %.3f select %.3f peak %.1f\n", start, select,
              test::MemoryLine("VmHWM:") / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--show") == 0) return ShowText(argv[2]);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  test::TTempDir home;
  const std::string local = home / "LOCAL/";
  std::filesystem::create_directory(local);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  test::WriteBank(local, test::MakeHeader("Small"));
  test::WriteTextClip(local + "Small.000", "a short text");
  test::WriteBank(local, test::MakeHeader("Big"));
  test::WriteClip(local + "Big.000", ctText, "30 MB of text", {{CF_TEXT, "", Text(30u << 20)}});
  test::WriteClip(local + "Big.001", ctGraphics, "3600x2900x24",
                  {{CF_DIB, "", Picture(3600, 2900)}});

  TOptionsRecord options;
  SetDefaultOptions(options);
  options.Autostart = 0;
  options.CurrentBank = 0;
  options.BankCount = 2;
  test::WriteOptionsFile(home / "options.dat", options,
                         {test::MakeEntry("Small"), test::MakeEntry("Big")});

  TLinuxPlatform services(home.Path());
  TWindowComposer manager(services.Platform, home.Path());
  TForm1& form = manager.Window();
  auto* grid = form.findChild<TStringGrid*>("ClipGrid");
  auto* memo = form.findChild<TTextMemo*>("Memo1");
  form.resize(1000, 750);
  form.show();
  QApplication::processEvents();

  auto row = [&](int number) {
    grid->SetRow(number + 1);
    grid->Click();
  };
  // Each step with the loads of the viewer's pages it made: a step without a load found the
  // page already showing that block.
  auto step = [&](const char* what, const std::function<void()>& action) {
    const int text = form.ViewerLoads(vpText), picture = form.ViewerLoads(vpPicture);
    const auto started = std::chrono::steady_clock::now();
    const double seconds = Seconds(form, action);
    std::printf("  %-34s %6.3f s  (text loads %d, picture loads %d)", what, seconds,
                form.ViewerLoads(vpText) - text, form.ViewerLoads(vpPicture) - picture);
    // A long text goes on going into the page by steps while the window answers.
    if (memo->Filling()) {
      while (memo->Filling()) QApplication::processEvents();
      std::printf(
          ", the whole text in after %.3f s",
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::printf("\n");
  };
  for (int round = 0; round < rounds; ++round) {
    std::printf("round %d\n", round + 1);
    step("bank with the 30 MB text selected", [&] {
      form.SelectBankNode(1);
      row(0);
    });
    step("30 MB picture selected", [&] { row(1); });
    step("30 MB text selected again", [&] { row(0); });
    step("other bank selected", [&] { form.SelectBankNode(0); });
  }

  // The part of the above that is reading the file: a bank list of its own, so nothing is cached.
  for (int number : {0, 1}) {
    TBanks banks(home.Path());
    TBankItem* big = banks.LoadBank(test::MakeEntry("Big"), local + "Big.clb");
    const auto started = std::chrono::steady_clock::now();
    const TClipContents contents = banks.Contents(*big, number);
    std::printf("reading the 30 MB %s from its file: %.3f s (%zu bytes)\n",
                number ? "picture" : "text",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                contents.Bytes());
  }
  return 0;
}
