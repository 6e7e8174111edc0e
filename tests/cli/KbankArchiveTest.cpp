#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "archive/Archive.h"
#include "archive/Lzss.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

test::TCommandRunSplit Kbank(const std::string& arguments) {
  return test::RunCommandSplit(std::string(KBANK_PATH) + " " + arguments);
}

std::string Q(const std::string& path) { return "'" + path + "'"; }

TEST(KbankArchive, CompressAndDecompressTheRawStream) {
  test::TTempDir dir;
  std::mt19937 rng(4);
  Bytes input;
  for (int i = 0; i < 50000; ++i)
    input.push_back(static_cast<std::uint8_t>(rng() % 7 ? 'a' + rng() % 3 : rng()));
  test::WriteBytes(dir / "plain", input);
  auto run = Kbank("compress " + Q(dir / "plain") + " " + Q(dir / "packed"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(test::ReadBytes(dir / "packed"), CompressBuffer(input));
  run = Kbank("decompress " + Q(dir / "packed") + " " + Q(dir / "back"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(test::ReadBytes(dir / "back"), input);
}

// An archive the disk cannot read is named as unreadable, with the reason: not "not an archive".
TEST(KbankArchive, ReadErrorsSayWhatHappened) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Work");
  ASSERT_EQ(Kbank("export " + Q(dir / "banks") + " " + Q(dir / "Work.clb")).Exit, 0);
  const auto run = test::RunCommandSplit(
      "LD_PRELOAD=" STALL_READ_PATH
      " KESTRIX_STALL_FILE=/banks.ckb KESTRIX_STALL_ERRNO=5 " KBANK_PATH " list " +
      Q(dir / "banks.ckb"));
  EXPECT_NE(run.Exit, 0);
  EXPECT_NE(run.Err.find("Cannot read " + (dir / "banks.ckb") + ": Input/output error"),
            std::string::npos)
      << run.Err;
}

TEST(KbankArchive, ExportListImport) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Work");
  test::WriteTextClip(dir / "Work.000", "first");
  test::WriteTextClip(dir / "Work.003", "fourth clipboard");
  test::WriteBank(dir.Path(), "Caf\xc3\xa9");
  const auto clip0 = fs::file_size(dir / "Work.000");
  const auto clip3 = fs::file_size(dir / "Work.003");

  auto run = Kbank("export " + Q(dir / "banks") + " " + Q(dir / "Work.clb") + " " +
                   Q(dir / "Caf\xc3\xa9.clb"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  ASSERT_TRUE(fs::exists(dir / "banks.ckb"));

  run = Kbank("list --json " + Q(dir / "banks.ckb"));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(
      run.Out,
      "{\"banks\": [{\"name\": \"Work\", \"bank_file_size\": 3367, \"clip_file_sizes\": [" +
          std::to_string(clip0) + ", 540, 540, " + std::to_string(clip3) +
          "]}, {\"name\": \"Caf\xc3\xa9\", \"bank_file_size\": 3367, \"clip_file_sizes\": []}]}\n");
  run = Kbank("list " + Q(dir / "banks.ckb"));
  ASSERT_EQ(run.Exit, 0);
  EXPECT_NE(run.Out.find("Work  bank file 3367 bytes, 4 clipboard files: " + std::to_string(clip0) +
                         ", 540 (empty), 540 (empty), " + std::to_string(clip3) + "\n"),
            std::string::npos)
      << run.Out;

  const std::string local = dir / "home/LOCAL";
  run = Kbank("import " + Q(dir / "banks.ckb") + " " + Q(local));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "Work\nCaf\xc3\xa9\n");
  EXPECT_EQ(test::ReadBytes(local + "/Work.003"), test::ReadBytes(dir / "Work.003"));
  EXPECT_FALSE(fs::exists(local + "/Work.001"));
  run = Kbank("import " + Q(dir / "banks.ckb") + " " + Q(local));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "Work (2)\nCaf\xc3\xa9 (2)\n");
}

TEST(KbankArchive, BadInputGivesOneLineAndExitOne) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Work");
  test::WriteBytes(dir / "junk.ckb", test::Bytes("Kestrix 2.0 exported banks"));
  test::WriteBytes(dir / "notabank.clb", test::Bytes("hello"));
  // Files an archive must never replace, whatever their names.
  test::WriteBytes(dir / "banklike.ckb", test::ReadBytes(dir / "Work.clb"));
  test::WriteTextClip(dir / "cliplike.txt", "a clipboard");
  test::WriteBytes(dir / "Other.007", test::Bytes("not even a clipboard file"));
  const std::string cases[] = {
      "compress " + Q(dir / "missing") + " " + Q(dir / "out"),
      "compress " + Q(dir / "Work.clb"),
      "decompress " + Q(dir / "missing") + " " + Q(dir / "out"),
      "export " + Q(dir / "a.ckb"),
      "export " + Q(dir / "a.ckb") + " " + Q(dir / "Gone.clb"),
      "export " + Q(dir / "a.ckb") + " " + Q(dir / "notabank.clb"),
      "export " + Q(dir / "a.ckb") + " " + Q(dir / "Work"),
      "export " + Q(dir / "no/such/dir/a.ckb") + " " + Q(dir / "Work.clb"),
      "export " + Q(dir / "Work.clb") + " " + Q(dir / "Work.clb"),
      "export " + Q(dir / "banklike") + " " + Q(dir / "Work.clb"),
      "export " + Q(dir / "cliplike.txt") + " " + Q(dir / "Work.clb"),
      "export " + Q(dir / "Other.007") + " " + Q(dir / "Work.clb"),
      "export " + Q(dir / "New.clb") + " " + Q(dir / "Work.clb"),
      "import " + Q(dir / "junk.ckb") + " " + Q(dir / "local"),
      "import " + Q(dir / "missing.ckb") + " " + Q(dir / "local"),
      "import " + Q(dir / "junk.ckb"),
      "list " + Q(dir / "Work.clb"),
      "list " + Q(dir / "junk.ckb") + " --json",
      "list",
  };
  const auto before = test::RunCommand("ls -lR --time-style=full-iso " + Q(dir.Path())).Out;
  for (const auto& arguments : cases) {
    auto run = Kbank(arguments);
    EXPECT_EQ(run.Exit, 1) << arguments;
    EXPECT_TRUE(run.Out.empty()) << arguments;
    EXPECT_EQ(run.Err.rfind("kbank: ", 0), 0u) << arguments << ": " << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << arguments << ": " << run.Err;
  }
  EXPECT_EQ(test::RunCommand("ls -lR --time-style=full-iso " + Q(dir.Path())).Out, before);
  EXPECT_EQ(Kbank("export " + Q(dir / "Work.clb") + " " + Q(dir / "Work.clb")).Err,
            "kbank: the first argument is the archive; " + dir / "Work.clb" + " is a bank file\n");
}

TEST(KbankArchive, ImportNamesTheDamagedClipboardFilesItLeftOut) {
  test::TTempDir dir;
  test::WriteBank(dir.Path(), "Work");
  test::WriteTextClip(dir / "Work.000", "first");
  test::WriteTextClip(dir / "Work.001", "second");
  ASSERT_EQ(Kbank("export " + Q(dir / "a.ckb") + " " + Q(dir / "Work.clb")).Exit, 0);
  // Spoil the second clipboard file's signature inside the package.
  Bytes archive = test::ReadBytes(dir / "a.ckb");
  Bytes package;
  ASSERT_TRUE(DecompressBuffer(std::span(archive).subspan(27), package));
  const std::size_t secondClip = 4 + 4 + 3367 + 4 + 4 + fs::file_size(dir / "Work.000") + 4;
  package[secondClip] = 'X';
  Bytes spoiled(archive.begin(), archive.begin() + 27);
  Bytes packed = CompressBuffer(package);
  spoiled.insert(spoiled.end(), packed.begin(), packed.end());
  test::WriteBytes(dir / "a.ckb", spoiled);

  auto run = Kbank("import " + Q(dir / "a.ckb") + " " + Q(dir / "in"));
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "Work\n");
  EXPECT_EQ(
      run.Err,
      "kbank: Work: clipboard file 2 of the bank in the archive is damaged and was left out\n");
  EXPECT_EQ(test::ReadBytes(dir / "in/Work.000"), test::ReadBytes(dir / "Work.000"));
  EXPECT_FALSE(fs::exists(dir / "in/Work.001"));
}

}  // namespace
}  // namespace kestrix
