#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>

#include "store/BankFormat.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

struct TRun {
  int Exit;
  std::string Out;
};

TRun RunKbank(const std::string& arguments) {
  // A kbank that hangs is ended, and the test fails rather than waits.
  std::string command = "TZ=UTC timeout 60 " KBANK_PATH " " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), got);
  }
  int status = pclose(pipe.release());
  return {WEXITSTATUS(status), out};
}

void SetTime(const std::string& path, long seconds) {
  timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(KbankShow, JsonHoldsWhatTheFilesHold) {
  test::TTempDir dir;
  auto header = test::MakeHeader("Caf\xe9", {"", "notes"});
  header.Protected = 1;
  header.Access = 5;
  header.Clips[1].Flags = cfLocked;
  test::WriteBank(dir.Path(), header);
  const std::string base = dir / "Caf\xe9";
  test::WriteClip(base + ".001", ctText, "Line one\"two\"",
                  {{CF_UNICODETEXT, "", test::Bytes(std::string("a\0\0\0", 4))},
                   {CF_TEXT, "", test::Bytes("abc")},
                   {0xC010, "Rich Text Format", test::Bytes("{}")}});
  SetTime(base + ".001", 1709646327);
  const auto size = test::ReadBytes(base + ".001").size();

  TRun run = RunKbank("show --json '" + base + ".clb'");
  ASSERT_EQ(run.Exit, 0) << run.Out;
  std::string clip1 =
      "{\"number\": 1, \"name\": \"notes\", \"display_name\": \"notes\", \"locked\": true, "
      "\"type\": \"text\", \"size\": " +
      std::to_string(size) +
      ", \"date\": \"2024-03-05T13:45:26\", \"description\": \"Line one\\\"two\\\"\", "
      "\"formats\": [{\"id\": 13, \"name\": \"\", \"size\": 4}, {\"id\": 1, \"name\": \"\", "
      "\"size\": 3}, {\"id\": 49168, \"name\": \"Rich Text Format\", \"size\": 2}]}";
  auto empty = [](int n) {
    return "{\"number\": " + std::to_string(n) +
           ", \"name\": \"\", \"display_name\": \"clipboard 0" + std::to_string(n) +
           "\", \"locked\": false, \"type\": \"empty\", \"size\": 0, \"date\": \"\", "
           "\"description\": \"\", \"formats\": []}";
  };
  std::string expected =
      "{\"name\": \"Caf\xc3\xa9\", \"protected\": true, \"access\": 5, \"clips\": [" + empty(0) +
      ", " + clip1;
  for (int n = 2; n < 10; ++n) expected += ", " + empty(n);
  expected += "]}\n";
  EXPECT_EQ(run.Out, expected);

  TRun text = RunKbank("show '" + base + ".clb'");
  EXPECT_EQ(text.Exit, 0);
  EXPECT_NE(text.Out.find("01  [locked] notes  text"), std::string::npos) << text.Out;
}

TEST(KbankShow, RefusesWhatIsNotABankFile) {
  test::TTempDir dir;
  test::WriteBytes(dir / "x.clb", test::Bytes("Kestrix bank"));
  for (const std::string& args :
       {"show " + dir / "x.clb", "show " + dir / "none.clb", std::string("show")}) {
    TRun run = RunKbank(args);
    EXPECT_EQ(run.Exit, 1) << args;
    EXPECT_EQ(run.Out.rfind("kbank: ", 0), 0u) << run.Out;
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << run.Out;
  }
}

// What lies in place of a clipboard file and cannot be read as one is shown as unreadable with
// the reason, never as empty, and kbank put names it so too; a named pipe or a device is not
// waited on.
TEST(KbankShow, UnreadableClipboardFilesAreShownWithTheReason) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Work");
  test::WriteTextClip(dir / "Work.001", "kept");
  const auto whole = test::ReadBytes(dir / "Work.001");
  struct TCase {
    int Number;
    const char* What;
    std::function<void(const std::string& path)> Make;
    std::string Reason;
  } cases[] = {
      {2, "a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
      {3, "a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
       "not a regular file"},
      {4, "a link to /dev/zero",
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
       "not a regular file"},
      {5, "a dangling link",
       [&](const std::string& p) { ASSERT_EQ(symlink((dir / "nowhere").c_str(), p.c_str()), 0); },
       "No such file or directory"},
      {6, "a looping link",
       [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); },
       "Too many levels of symbolic links"},
      {7, "a file cut short",
       [&](const std::string& p) {
         test::WriteBytes(p, std::vector<std::uint8_t>(whole.begin(), whole.end() - 2));
       },
       "a format block runs past the end of the file"},
      {8, "garbage",
       [](const std::string& p) { test::WriteBytes(p, test::Bytes(std::string(1000, '\x5A'))); },
       "not a clipboard file"},
  };
  for (const TCase& c : cases) c.Make(dir / ("Work.00" + std::to_string(c.Number)));
  ASSERT_EQ(mkfifo((dir / "Pipe.clb").c_str(), 0644), 0);

  TRun json = RunKbank("show --json " + dir / "Work.clb");
  ASSERT_EQ(json.Exit, 0) << json.Out;
  TRun text = RunKbank("show " + dir / "Work.clb");
  ASSERT_EQ(text.Exit, 0) << text.Out;
  EXPECT_NE(json.Out.find("{\"number\": 1, \"name\": \"\", \"display_name\": \"clipboard 01\", "
                          "\"locked\": false, \"type\": \"text\", \"size\""),
            std::string::npos)
      << json.Out;
  EXPECT_NE(json.Out.find("\"number\": 9, \"name\": \"\", \"display_name\": \"clipboard 09\", "
                          "\"locked\": false, \"type\": \"empty\""),
            std::string::npos)
      << "nothing there: empty";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string number = std::to_string(c.Number);
    EXPECT_NE(json.Out.find("{\"number\": " + number +
                            ", \"name\": \"\", \"display_name\": \"clipboard 0" + number +
                            "\", \"locked\": false, \"type\": \"unreadable\", \"reason\": \"" +
                            c.Reason + "\", \"size\": "),
              std::string::npos)
        << json.Out;
    EXPECT_NE(
        text.Out.find("0" + number + "  clipboard 0" + number + "  unreadable: " + c.Reason + "\n"),
        std::string::npos)
        << text.Out;
  }
#if KBANK_HAS_PUT
  // kbank put does not take them for empty clipboards either.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string clip = dir / ("Work.00" + std::to_string(c.Number));
    TRun put = RunKbank("put " + dir / "Work.clb " + std::to_string(c.Number));
    EXPECT_EQ(put.Exit, 1);
    if (c.Number == 7)
      EXPECT_EQ(put.Out,
                "kbank: the clipboard file is damaged; the desktop clipboard was left as it was\n");
    else if (c.Number == 8)
      EXPECT_EQ(put.Out, "kbank: the clipboard file holds no clipboard data\n");
    else
      EXPECT_EQ(put.Out, "kbank: cannot read " + clip + ": " + c.Reason + "\n");
  }
  EXPECT_EQ(RunKbank("put " + dir / "Work.clb 9").Out,
            "kbank: the clipboard is empty (no clipboard file)\n");
#endif
  TRun pipe = RunKbank("show " + dir / "Pipe.clb");
  EXPECT_EQ(pipe.Exit, 1) << pipe.Out;
  EXPECT_EQ(pipe.Out.rfind("kbank: ", 0), 0u) << pipe.Out;
}

}  // namespace
}  // namespace kestrix
