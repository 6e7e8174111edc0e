#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <vector>

#include "options/FakeOptionsWindow.h"
#include "options/Options.h"

namespace kestrix {
namespace {

void PutInt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text) {
  std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// The defaults built byte by byte from the file layout, independent of the struct.
std::vector<std::uint8_t> ExpectedDefaultBytes() {
  std::vector<std::uint8_t> bytes(11460, 0);
  PutText(bytes, 0, "Kestrix Options");
  bytes[20] = 1;
  PutInt(bytes, 24, 64);
  bytes[28] = 1;
  bytes[29] = 1;
  // Copy W, Paste Q, Copy empty E, Card P, Banks change B, each with Ctrl+Alt (2 | 1).
  const int keys[] = {87, 81, 69, 80, 66};
  for (int i = 0; i < 5; ++i) {
    PutInt(bytes, 32 + 8 * i, keys[i]);
    PutInt(bytes, 36 + 8 * i, 3);
  }
  PutInt(bytes, 72, 20);
  const char* names[] = {"Name",           "Last name",   "Company", "Address", "City",
                         "State/Province", "Zip/Country", "Phone",   "Fax",     "E-mail"};
  for (int i = 0; i < 20; ++i) PutText(bytes, 5216 + 257 * i, i < 10 ? names[i] : "unnamed");
  PutText(bytes, 10360, "MS Sans Serif");
  PutInt(bytes, 10620, 8);
  return bytes;
}

TEST(OptionsRecordTest, DefaultsAreExactlyTheLaidOutBytesWhateverWasThereBefore) {
  TOptionsRecord options;
  std::memset(&options, 0xAB, sizeof options);
  SetDefaultOptions(options);
  std::vector<std::uint8_t> actual(sizeof options);
  std::memcpy(actual.data(), &options, sizeof options);
  auto expected = ExpectedDefaultBytes();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "at offset " << i;
  }
}

TEST(OptionsRecordTest, TextAccessorsDecodeAndCardNamesAreCutOnACharacterBoundary) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  EXPECT_EQ(CardName(options, 5), "State/Province");
  EXPECT_EQ(ViewerFontName(options), "MS Sans Serif");
  std::strcpy(options.CardContents[0], "Caf\xe9");  // written by the other system
  EXPECT_EQ(CardContentsText(options, 0), "Caf\xc3\xa9");

  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\xc3\xa9";  // 400 bytes
  SetCardName(options, 19, longName);
  EXPECT_EQ(CardName(options, 19), longName.substr(0, 256));
  SetCardName(options, 18, "x" + longName);  // 256 bytes would split a character
  EXPECT_EQ(CardName(options, 18), ("x" + longName).substr(0, 255));
}

TEST(WindowLayoutTest, SaveTakesBoundsStatePanelGridAndFirstFiveColumns) {
  test::TFakeOptionsWindow window;
  window.WindowBounds = {-5, 30, 800, 600};
  window.WindowState = 2;
  window.PanelWidth = 250;
  window.ClipGridHeight = 140;
  int columns[] = {70, 21, 61, 62, 103};
  std::memcpy(window.Columns, columns, sizeof columns);
  TOptionsRecord options;
  SetDefaultOptions(options);
  SaveWindowLayout(options, window);
  EXPECT_EQ(options.WindowLeft, -5);
  EXPECT_EQ(options.WindowTop, 30);
  EXPECT_EQ(options.WindowWidth, 800);
  EXPECT_EQ(options.WindowHeight, 600);
  EXPECT_EQ(options.WindowState, 2);
  EXPECT_EQ(options.TreePanelWidth, 250);
  EXPECT_EQ(options.GridHeight, 140);
  EXPECT_EQ(std::memcmp(options.ColumnWidths, columns, sizeof columns), 0);
}

struct TRestoreCase {
  const char* Name;
  std::int32_t Width;
  std::uint8_t State;
  int ScreenWidth, ScreenHeight;
  std::vector<std::string> Log;
  bool LayoutApplied;
};
void PrintTo(const TRestoreCase& c, std::ostream* os) { *os << c.Name; }

class RestoreWindowLayoutTest : public ::testing::TestWithParam<TRestoreCase> {};

TEST_P(RestoreWindowLayoutTest, AppliesWhatTheSavedStateAllows) {
  const auto& c = GetParam();
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.WindowLeft = 10;
  options.WindowTop = 20;
  options.WindowWidth = c.Width;
  options.WindowHeight = 500;
  options.WindowState = c.State;
  options.TreePanelWidth = 300;
  options.GridHeight = 150;
  const std::int32_t columns[] = {1, 2, 3, 4, 5};
  std::memcpy(options.ColumnWidths, columns, sizeof columns);

  test::TFakeOptionsWindow window;  // design size 693 x 490
  window.Screen[0] = c.ScreenWidth;
  window.Screen[1] = c.ScreenHeight;
  RestoreWindowLayout(options, window);
  EXPECT_EQ(window.Log, c.Log);
  if (c.LayoutApplied) {
    EXPECT_EQ(window.PanelWidth, 300);
    EXPECT_EQ(window.ClipGridHeight, 150);
    EXPECT_EQ(std::memcmp(window.Columns, columns, sizeof columns), 0);
  } else {
    EXPECT_EQ(window.PanelWidth, 220);
    EXPECT_EQ(window.ClipGridHeight, 112);
    EXPECT_EQ(window.Columns[0], 64);
  }
}

TEST(WindowLayoutTest, PanelGridAndColumnsFitTheWindow) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.WindowWidth = 20000;
  options.WindowHeight = 20000;
  options.TreePanelWidth = INT32_MAX;
  options.GridHeight = -7;
  const std::int32_t columns[] = {INT32_MAX, -1, 30000, 40, 1280};
  std::memcpy(options.ColumnWidths, columns, sizeof columns);
  for (std::uint8_t state : {0, 2}) {
    SCOPED_TRACE(int{state});
    options.WindowState = state;
    test::TFakeOptionsWindow window;
    window.Screen[0] = 1280;
    window.Screen[1] = 1024;
    RestoreWindowLayout(options, window);
    EXPECT_EQ(window.PanelWidth, 1280);
    EXPECT_EQ(window.ClipGridHeight, 0);
    const int fitted[] = {1280, 0, 1280, 40, 1280};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(window.Columns[i], fitted[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreWindowLayoutTest,
    ::testing::Values(
        TRestoreCase{"NeverSavedIsCentred", 0, 2, 1920, 1080, {"bounds 613 295 693 490"}, false},
        // (600 - 693) / 2 and (400 - 490) / 2 round toward zero.
        TRestoreCase{"CentringOnASmallScreenRoundsTowardZero",
                     0,
                     0,
                     600,
                     401,
                     {"bounds -46 -44 693 490"},
                     false},
        TRestoreCase{"Normal", 640, 0, 1920, 1080, {"bounds 10 20 640 500", "state 0"}, true},
        TRestoreCase{"MaximizedKeepsItsBounds", 640, 2, 1920, 1080, {"state 2"}, true},
        TRestoreCase{"Minimized", 640, 1, 1920, 1080, {"state 1"}, true},
        TRestoreCase{
            "UnknownStateIsNormal", 640, 9, 1920, 1080, {"bounds 10 20 640 500", "state 0"}, true},
        // A damaged or foreign file: the frame is fitted to the screen and moved onto it.
        TRestoreCase{"HugeFrameFitsTheScreen",
                     INT32_MAX,
                     0,
                     1280,
                     1024,
                     {"bounds 0 20 1280 500", "state 0"},
                     true},
        TRestoreCase{"FrameOverTheEdgesMovesOntoTheScreen",
                     640,
                     0,
                     600,
                     401,
                     {"bounds 0 0 600 401", "state 0"},
                     true},
        TRestoreCase{"NoScreenKnownStillFits",
                     INT32_MAX,
                     0,
                     0,
                     0,
                     {"bounds 0 20 1920 500", "state 0"},
                     true}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

}  // namespace
}  // namespace kestrix
