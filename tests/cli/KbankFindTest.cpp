// kbank find over a store of two banks, as a user runs it: what it finds, what it prints and
// the exit codes grep would give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/BankFormat.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

std::vector<std::uint8_t> WithZero(const std::string& text) {
  std::vector<std::uint8_t> bytes = test::Bytes(text);
  bytes.push_back(0);
  return bytes;
}

class KbankFind : public ::testing::Test {
 protected:
  KbankFind() {
    const std::string local = home / "LOCAL/";
    std::filesystem::create_directory(local);
    TOptionsRecord options{};
    SetDefaultOptions(options);
    options.BankCount = 2;
    test::WriteOptionsFile(home / "options.dat", options,
                           {test::MakeEntry("Letters"), test::MakeEntry("Web")});
    test::WriteBank(local, test::MakeHeader("Letters", {"", "Quarterly report"}));
    test::WriteClip(
        local + "Letters.000", ctRTF, "",
        {{FirstRegisteredFormat, "Rich Text Format",
          WithZero("{\\rtf1{\\fonttbl{\\f0 Garamond;}}\\f0 Dear Mr \\b Smith\\b0 ,\\par}")}});
    test::WriteTextClip(local + "Letters.001", "numbers");
    test::WriteBank(local, "Web");
    test::WriteClip(local + "Web.004", ctHTML, "",
                    {{FirstRegisteredFormat, "HTML Format",
                      WithZero("Version:0.9\r\n<html><body><a href=\"smith.html\" "
                               "class=\"garamond\">Smith &amp; Sons</a></body></html>")}});
  }
  test::TCommandRunSplit Find(const std::string& arguments) {
    return test::RunCommandSplit("KESTRIX_HOME='" + home.Path() +
                                 "' timeout 60 " KBANK_PATH " find " + arguments);
  }
  test::TTempDir home;
};

TEST_F(KbankFind, FindsTheTextOfHtmlAndRtfButNotTheirMarkup) {
  const auto smith = Find("SMITH");
  EXPECT_EQ(smith.Exit, 0) << smith.Err;
  EXPECT_EQ(smith.Out, "Letters 0: Dear Mr Smith,\nWeb 4: Smith & Sons\n");
  EXPECT_EQ(smith.Err, "");

  // Only in the RTF font table and an HTML attribute.
  const auto font = Find("garamond");
  EXPECT_EQ(font.Exit, 1);
  EXPECT_EQ(font.Out, "");
  EXPECT_EQ(Find("smith.html").Exit, 1);

  const auto name = Find("quarterly");
  EXPECT_EQ(name.Exit, 0);
  EXPECT_EQ(name.Out, "Letters 1: Quarterly report\n");
}

// Saved with a Cyrillic code page: its bytes are Cyrillic letters, not Western ones.
TEST_F(KbankFind, FindsTheWordsOfRtfInItsCodePage) {
  test::WriteClip(home / "LOCAL/Web.002", ctRTF, "",
                  {{FirstRegisteredFormat, "Rich Text Format",
                    WithZero("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 "
                             "Times New Roman Cyr;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, "
                             "\\'ec\\'ee\\'e9 \\'ec\\'e8\\'f0\\par}")}});
  const auto run = Find("'МОЙ МИР'");
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "Web 2: Привет, мой мир\n");
  EXPECT_EQ(Find("ìîé").Exit, 1);  // the same bytes read as Windows-1252
}

TEST_F(KbankFind, JsonGivesOneObjectPerMatch) {
  const auto run = Find("'& sons' --json");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "{\"bank\": \"Web\", \"number\": 4, \"name\": \"clipboard 04\", \"type\": \"HTML\", "
            "\"in\": \"HTML\", \"snippet\": \"Smith & Sons\"}\n");
}

// A disk error while the bank list is read is named as such, with the file: neither a lack of
// memory nor a damaged header.
TEST_F(KbankFind, ReadErrorsOfTheOptionsFileSayWhatHappened) {
  const std::string expected =
      "kbank: Cannot read " + (home / "options.dat") + ": Input/output error\n";
  // The record, then the bank list after it.
  for (const std::string& from : {std::string("0"), std::to_string(OptionsRecordSize)}) {
    SCOPED_TRACE(from);
    const auto run = test::RunCommandSplit("LD_PRELOAD=" STALL_READ_PATH
                                           " KESTRIX_STALL_FILE=/options.dat KESTRIX_STALL_ERRNO=5 "
                                           "KESTRIX_STALL_FROM=" +
                                           from + " KESTRIX_HOME='" + home.Path() +
                                           "' timeout 60 " KBANK_PATH " find smith");
    EXPECT_EQ(run.Err.substr(0, expected.size()), expected);
  }
}

TEST_F(KbankFind, UsageErrorsExitWithTwo) {
  for (const char* arguments : {"", "one two", "--jsn smith", "' '"}) {
    const auto run = Find(arguments);
    EXPECT_EQ(run.Exit, 2) << arguments;
    EXPECT_NE(run.Err.find("usage: kbank find TEXT [--json]"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_EQ(Find("-- --json").Exit, 1);  // after "--" a text, found nowhere
}

TEST_F(KbankFind, UnreadableFilesAreReportedAndTheRestSearched) {
  test::WriteBytes(home / "LOCAL/Web.000", test::Bytes("damaged"));
  test::WriteBytes(home / "LOCAL/Web.001", test::Bytes("damaged too"));
  const auto run = Find("smith");
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "Letters 0: Dear Mr Smith,\nWeb 4: Smith & Sons\n");
  EXPECT_EQ(run.Err, "kbank: 2 clipboards could not be read\n");
}

}  // namespace
}  // namespace kestrix
