// kbank new: an empty bank file made from the command line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "store/BankFiles.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

test::TCommandRunSplit Kbank(const std::string& arguments) {
  return test::RunCommandSplit(KBANK_PATH " " + arguments);
}

TBankHeader HeaderOf(const std::string& path) {
  auto bytes = test::ReadBytes(path);
  EXPECT_EQ(bytes.size(), BankFileSize);
  TBankHeader header{};
  if (bytes.size() == BankFileSize)
    std::memcpy(&header, bytes.data() + BankSignatureSize, sizeof header);
  return header;
}

TEST(KbankNew, MakesAnEmptyBankAndNeverReplacesOne) {
  test::TTempDir dir;
  auto run = Kbank("new '" + dir / "Team" + "' --protected boss 'top secret' --access pc");
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  TBankHeader header = HeaderOf(dir / "Team.clb");
  EXPECT_EQ(FieldText(header.Name), "Team");
  EXPECT_EQ(header.Protected, 1);
  EXPECT_EQ(header.Access, baPasting | baCopying);
  EXPECT_TRUE(LoginMatches(header, "boss", "top secret"));

  ASSERT_EQ(Kbank("new '" + dir / "Plain.clb" + "'").Exit, 0);
  header = HeaderOf(dir / "Plain.clb");
  EXPECT_EQ(header.Protected, 0);
  EXPECT_EQ(header.Access, 0);

  const auto before = test::ReadBytes(dir / "Team.clb");
  struct Case {
    std::string arguments, error;
  };
  const std::string usage =
      "kbank: usage: kbank new BANKFILE [--protected LOGIN PASSWORD] [--access pcm]\n";
  const Case refused[] = {
      {"'" + dir / "team.clb" + "'", "kbank: The bank with this name already exists\n"},
      {"'" + dir / "none/X" + "'",
       "kbank: Cannot write to the folder " + dir / "none" + ": No such file or directory\n"},
      {"'" + dir / ".hidden" + "'", "kbank: Invalid bank name\n"},
      {"'" + dir / "X" + "' --access pcx", "kbank: access is given as letters of \"pcm\": pcx\n"},
      {"'" + dir / "X" + "' --access pp", "kbank: access is given as letters of \"pcm\": pp\n"},
      {"'" + dir / "X" + "' --protected boss", usage},
      {"", usage},
  };
  for (const Case& c : refused) {
    auto r = Kbank("new " + c.arguments);
    EXPECT_EQ(r.Exit, 1) << c.arguments;
    EXPECT_EQ(r.Err, c.error) << c.arguments;
  }
  EXPECT_EQ(test::ReadBytes(dir / "Team.clb"), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.clb"));
}

}  // namespace
}  // namespace kestrix
