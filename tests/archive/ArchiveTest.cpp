#include "archive/Archive.h"
#include "archive/Leftovers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "store/Banks.h"
#include "store/NetworkLock.h"
#include "base/FieldText.h"
#include "base/FileIo.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(directory)) {
    names.insert(fs::relative(item.path(), directory).string());
  }
  return names;
}

void PutInt32(Bytes& out, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

void PutFile(Bytes& out, const Bytes& file) {
  PutInt32(out, static_cast<std::int32_t>(file.size()));
  out.insert(out.end(), file.begin(), file.end());
}

Bytes Archive(const Bytes& package) {
  Bytes packed = CompressBuffer(package);
  Bytes out(ArchiveSignatureSize + packed.size());
  std::memcpy(out.data(), ArchiveSignature, ArchiveSignatureSize);
  std::copy(packed.begin(), packed.end(), out.begin() + ArchiveSignatureSize);
  return out;
}

Bytes Unpack(const std::string& archivePath) {
  Bytes archive = test::ReadBytes(archivePath);
  EXPECT_GE(archive.size(), ArchiveSignatureSize);
  EXPECT_EQ(std::memcmp(archive.data(), "Kestrix 2.0 exported banks\0", 27), 0);
  Bytes package;
  EXPECT_TRUE(DecompressBuffer(std::span(archive).subspan(ArchiveSignatureSize), package));
  return package;
}

Bytes BankFileBytes(const std::string& name) {
  TBankHeader header = test::MakeHeader(name, {"first", "", "", "fourth"});
  header.Clips[3].Flags = cfLocked;
  header.Access = 6;
  Bytes bytes(BankFileSize);
  std::memcpy(bytes.data(), BankSignature, BankSignatureSize);
  std::memcpy(bytes.data() + BankSignatureSize, &header, sizeof header);
  return bytes;
}

// What an archive holds for an empty clipboard before the last filled one: the signature and a
// header of zeros, no formats.
Bytes Placeholder() {
  Bytes bytes(ClipFileHeaderSize, 0);
  const std::string signature = "Kestrix clipboard";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  return bytes;
}

Bytes ClipFileBytes(const std::string& text, std::size_t noise = 0) {
  Bytes data(text.begin(), text.end());
  std::mt19937 rng(static_cast<unsigned>(text.size()));
  for (std::size_t i = 0; i < noise; ++i) data.push_back(static_cast<std::uint8_t>(rng()));
  return test::MakeClipFile(ctText, text, {{CF_TEXT, "", data}});
}

// A bank on disk with clipboard files for the given numbers.
void MakeBank(const std::string& directory, const std::string& name, std::vector<int> clips,
              std::size_t noise = 0) {
  test::WriteBytes(directory + name + ".clb", BankFileBytes(name));
  for (int i : clips) {
    test::WriteBytes(directory + name + ClipFileSuffix(i),
                     ClipFileBytes(name + " clip " + std::to_string(i), noise));
  }
}

// $TMPDIR pointed at a fresh directory, so that leftover temporary files can be seen.
class TArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    fs::create_directory(tmp_ / "tmp");
    setenv("TMPDIR", (tmp_ / "tmp").c_str(), 1);
    fs::create_directory(tmp_ / "banks");
    fs::create_directory(tmp_ / "out");
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string Banks() const { return tmp_ / "banks/"; }
  std::string Out() const { return tmp_ / "out/"; }
  std::string Tmp() const { return tmp_ / "tmp/"; }
  bool Export(
      const std::vector<std::string>& names, const std::string& target,
      TTerminateRequest terminated = [] { return false; }) {
    std::vector<TExportBank> banks;
    for (const auto& name : names) banks.push_back({Banks(), name});
    stopFlag = 0;
    return WriteArchive(banks, target, stopFlag, terminated);
  }

  test::TTempDir tmp_;
  TStopFlag stopFlag{0};

 private:
  std::string oldTmp_;
  bool hadTmp_ = false;
};

// What killed writers left (a save into a bank folder, an export, an import) goes at the start;
// what a running writer holds stays.
TEST_F(TArchiveTest, LeftoversOfKilledWritersAreRemovedAtStart) {
  const std::string home = tmp_ / "home/";
  const std::string local = home + "LOCAL/";
  const std::string shared = tmp_ / "shared/";
  fs::create_directories(local);
  fs::create_directories(shared);
  test::WriteBank(local, "Work");
  test::WriteBank(shared, "Team");
  const std::string gonePid = "99999999";  // above any process id the kernel gives
  const std::string mine = std::to_string(getpid());
  for (const std::string& path :
       {local + ".kestrix-Ab12cd", shared + ".kestrix-Zz99yy",
        local + ".kestrix-import-" + gonePid + "-Work.clb", Tmp() + "kcb" + gonePid + "-a1b2c3",
        Tmp() + "kcb" + mine + "-d4e5f6", local + ".kestrix-import-" + mine + "-Work.000",
        Tmp() + "kestrix-offer-" + gonePid + "-g7h8i9",
        Tmp() + "kestrix-offer-" + mine + "-j0k1l2"})
    test::WriteBytes(path, Bytes{1, 2, 3});
  // Shared banks' locks: one a killed holder of this host left, with the record of its let-go;
  // one another machine holds.
  const std::string elsewhere = tmp_ / "elsewhere/";
  fs::create_directories(elsewhere);
  test::WriteBank(elsewhere, "Crew");
  const std::string here = TLockSeams::System().Host;
  const auto record = [](const std::string& host, const std::string& pid) {
    return test::Bytes("kestrix lock\nhost " + host + "\npid " + pid + "\ntime 1\nid 1\n");
  };
  test::WriteBytes(shared + "Team.clb.lock", record(here, gonePid));
  test::WriteBytes(shared + ".kestrix-gone-0123456789abcdef", record(here, gonePid));
  test::WriteBytes(elsewhere + "Crew.clb.lock", record("other-" + here, "1"));
  std::string running;
  const int held = CreateLockedTempFile(local, TempFilePrefix, 0600, running);
  ASSERT_GE(held, 0);

  TBanks banks(home);
  std::vector<TBankListEntry> entries = {test::MakeEntry("Work"),
                                         test::MakeEntry("Team", bkNetwork, shared),
                                         test::MakeEntry("Crew", bkLinked, elsewhere)};
  banks.LoadBanks(entries.data(), 3);
  RemoveLeftovers(banks);
  EXPECT_EQ(Listing(local),
            (std::set<std::string>{".kestrix-import-" + mine + "-Work.000",
                                   fs::path(running).filename().string(), "Work.clb"}));
  EXPECT_EQ(Listing(shared), std::set<std::string>{"Team.clb"});
  EXPECT_EQ(Listing(elsewhere), (std::set<std::string>{"Crew.clb", "Crew.clb.lock"}));
  EXPECT_EQ(Listing(Tmp()),
            (std::set<std::string>{"kcb" + mine + "-d4e5f6", "kestrix-offer-" + mine + "-j0k1l2"}));
  close(held);
}

TEST_F(TArchiveTest, PackageOfOneBankWithClipboardsZeroAndThree) {
  MakeBank(Banks(), "Work", {0, 3});
  ASSERT_TRUE(Export({"Work"}, Out() + "work"));
  EXPECT_EQ(stopFlag.load(), 1);
  EXPECT_EQ(Listing(Out()), std::set<std::string>{"work.ckb"});
  EXPECT_TRUE(Listing(Tmp()).empty());

  Bytes expected;
  PutInt32(expected, 1);
  PutFile(expected, test::ReadBytes(Banks() + "Work.clb"));
  // Every clipboard up to the last filled one, 1 and 2 as placeholders; none after 3.
  PutInt32(expected, 4);
  PutFile(expected, test::ReadBytes(Banks() + "Work.000"));
  PutFile(expected, Placeholder());
  PutFile(expected, Placeholder());
  PutFile(expected, test::ReadBytes(Banks() + "Work.003"));
  EXPECT_EQ(Unpack(Out() + "work.ckb"), expected);
  // The stream is exactly what the encoder makes of the package.
  EXPECT_EQ(test::ReadBytes(Out() + "work.ckb"), Archive(expected));
}

TEST(ArchiveTargetName, AppendsTheExtensionOnlyWhenThereIsNone) {
  EXPECT_EQ(ArchiveTargetName("/a/banks"), "/a/banks.ckb");
  EXPECT_EQ(ArchiveTargetName("/a/banks.ckb"), "/a/banks.ckb");
  EXPECT_EQ(ArchiveTargetName("/a/banks.bak"), "/a/banks.bak");
  EXPECT_EQ(ArchiveTargetName("/a.d/banks"), "/a.d/banks.ckb");
}

TEST_F(TArchiveTest, DeletedBankFileIsLeftOutAndNotCounted) {
  MakeBank(Banks(), "Gone", {1});
  MakeBank(Banks(), "Kept", {2});
  fs::remove(Banks() + "Gone.clb");
  ASSERT_TRUE(Export({"Gone", "Kept", "Never"}, Out() + "a.ckb"));
  Bytes expected;
  PutInt32(expected, 1);
  PutFile(expected, test::ReadBytes(Banks() + "Kept.clb"));
  PutInt32(expected, 3);
  PutFile(expected, Placeholder());
  PutFile(expected, Placeholder());
  PutFile(expected, test::ReadBytes(Banks() + "Kept.002"));
  EXPECT_EQ(Unpack(Out() + "a.ckb"), expected);
}

TEST_F(TArchiveTest, CancelAtEachPointLeavesNothingBehind) {
  MakeBank(Banks(), "Work", {0, 3}, 200000);
  const Bytes old = test::Bytes("the archive that was there before");
  // One bank: ten points before its clipboard files, then after the package, after the
  // compression and after the archive is written.
  for (int point = 1; point <= 13; ++point) {
    test::WriteBytes(Out() + "old.ckb", old);
    int calls = 0;
    bool cancelled = false;
    EXPECT_FALSE(Export({"Work"}, Out() + "new.ckb", [&] {
      if (++calls == point) cancelled = true;
      return cancelled;
    })) << point;
    EXPECT_EQ(calls, point);
    EXPECT_FALSE(
        Export({"Work"}, Out() + "old.ckb", [&, n = 0]() mutable { return ++n >= point; }));
    EXPECT_EQ(Listing(Out()), std::set<std::string>{"old.ckb"}) << point;
    EXPECT_EQ(test::ReadBytes(Out() + "old.ckb"), old) << point;
    EXPECT_TRUE(Listing(Tmp()).empty()) << point;
  }
  // Cancel while compressing: the stop flag is raised and the request made together.
  bool cancelled = false;
  int calls = 0;
  EXPECT_FALSE(Export({"Work"}, Out() + "new.ckb", [&] {
    if (++calls == 11) {
      stopFlag = 1;
      cancelled = true;
      return false;
    }
    return cancelled;
  }));
  EXPECT_EQ(Listing(Out()), std::set<std::string>{"old.ckb"});
  EXPECT_TRUE(Listing(Tmp()).empty());
}

TEST_F(TArchiveTest, StopFlagAloneNeverYieldsATruncatedArchive) {
  MakeBank(Banks(), "Work", {0}, 100000);
  int calls = 0;
  EXPECT_FALSE(Export({"Work"}, Out() + "a.ckb", [&] {
    if (++calls == 11) stopFlag = 1;
    return false;
  }));
  EXPECT_TRUE(Listing(Out()).empty());
  EXPECT_TRUE(Listing(Tmp()).empty());
}

TEST_F(TArchiveTest, PackagesLeftByKilledExportsAreRemovedAndOthersKept) {
  MakeBank(Banks(), "Work", {0});
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "kcb" + std::to_string(gone) + "-a1B2c3";
  // A running process's (init never ends), and names an export does not make.
  const std::set<std::string> kept = {"kcb1-a1B2c3", "kcbQx81zz", "kcb-a1B2c3",
                                      "kcb" + std::to_string(gone) + "-a1B2c3.txt"};
  for (const auto& name : kept) test::WriteBytes(Tmp() + name, test::Bytes("keep"));
  test::WriteBytes(Tmp() + dead, Bytes(100000));
  ASSERT_TRUE(Export({"Work"}, Out() + "a.ckb"));
  EXPECT_EQ(Listing(Tmp()), kept);
}

// Limits the size of files this process may write, as a full disk would.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST_F(TArchiveTest, FailuresLeaveAnExistingTargetWhole) {
  // Random clipboard contents: the compressed package is larger than the package itself.
  MakeBank(Banks(), "Work", {0, 3}, 300000);
  ASSERT_TRUE(Export({"Work"}, Out() + "probe.ckb"));
  const std::uint64_t archiveSize = fs::file_size(Out() + "probe.ckb");
  const std::uint64_t streamSize = archiveSize - ArchiveSignatureSize;
  const std::uint64_t packageSize = Unpack(Out() + "probe.ckb").size();
  ASSERT_GT(streamSize, packageSize + 1);
  fs::remove(Out() + "probe.ckb");

  const Bytes old = test::Bytes("keep me");
  struct TCase {
    const char* Name;
    std::uint64_t Limit;  // 0: none
    const char* Tmp;      // $TMPDIR, when not the test's own
    const char* Target;
  } cases[] = {
      {"package cannot be written", 1000, nullptr, "old.ckb"},
      {"compressed stream cannot be written", packageSize + 1, nullptr, "old.ckb"},
      {"archive cannot be written", streamSize + 10, nullptr, "old.ckb"},
      {"no temporary directory", 0, "/nonexistent/kestrix", "old.ckb"},
      {"target directory missing", 0, nullptr, "missing/new.ckb"},
      {"a directory in the way of the target", 0, nullptr, "dir.ckb"},
  };
  fs::create_directory(Out() + "dir.ckb");
  for (const auto& c : cases) {
    test::WriteBytes(Out() + "old.ckb", old);
    if (c.Tmp) setenv("TMPDIR", c.Tmp, 1);
    {
      std::optional<TFileSizeLimit> limit;
      if (c.Limit) limit.emplace(c.Limit);
      EXPECT_FALSE(Export({"Work"}, Out() + c.Target)) << c.Name;
    }
    setenv("TMPDIR", Tmp().c_str(), 1);
    EXPECT_EQ(test::ReadBytes(Out() + "old.ckb"), old) << c.Name;
    EXPECT_EQ(Listing(Out()), (std::set<std::string>{"old.ckb", "dir.ckb"})) << c.Name;
    EXPECT_TRUE(Listing(Tmp()).empty()) << c.Name;
    EXPECT_EQ(stopFlag.load(), 0) << c.Name;
  }
}

// --- Import ----------------------------------------------------------------------------------

TEST_F(TArchiveTest, ImportReproducesTheFilesAndRenamesClashes) {
  MakeBank(Banks(), "Alpha", {0, 1}, 5000);
  MakeBank(Banks(), "Beta", {3, 9});
  MakeBank(Banks(), "Gamma", {});
  ASSERT_TRUE(Export({"Alpha", "Beta", "Gamma"}, Out() + "all.ckb"));

  const std::string local = tmp_ / "home/LOCAL/";  // made by the import
  TArchiveImport result;
  const auto& entries = result.Entries;
  std::string error;
  ASSERT_TRUE(ImportArchive(Out() + "all.ckb", local, {}, result, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(result.Names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_TRUE(result.Skipped.empty());
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FieldText(entries[i].FileName), names[i]);
    EXPECT_EQ(FieldText(entries[i].Directory), "");
    EXPECT_EQ(entries[i].Kind, bkLocal);
    EXPECT_EQ(test::ReadBytes(local + names[i] + ".clb"),
              test::ReadBytes(Banks() + names[i] + ".clb"));
  }
  EXPECT_EQ(test::ReadBytes(local + "Alpha.000"), test::ReadBytes(Banks() + "Alpha.000"));
  EXPECT_EQ(test::ReadBytes(local + "Alpha.001"), test::ReadBytes(Banks() + "Alpha.001"));
  // 3 and 9 keep their numbers; the placeholders between them make no file.
  EXPECT_EQ(test::ReadBytes(local + "Beta.003"), test::ReadBytes(Banks() + "Beta.003"));
  EXPECT_EQ(test::ReadBytes(local + "Beta.009"), test::ReadBytes(Banks() + "Beta.009"));
  EXPECT_EQ(Listing(local).size(), 3u + 2 + 2);

  // Again: each name now clashes with a bank file; "Beta (2)" also with a bank of the list
  // ("BETA (2)"), "Gamma (2)" with a stray clipboard file.
  test::WriteBytes(local + "gamma (2).004", ClipFileBytes("stray"));
  ASSERT_TRUE(ImportArchive(Out() + "all.ckb", local, {"BETA (2)"}, result, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(FieldText(entries[0].FileName), "Alpha (2)");
  EXPECT_EQ(FieldText(entries[1].FileName), "Beta (3)");
  EXPECT_EQ(FieldText(entries[2].FileName), "Gamma (3)");
  EXPECT_FALSE(fs::exists(local + "Beta (2).clb"));
  EXPECT_EQ(test::ReadBytes(local + "Beta (3).009"), test::ReadBytes(Banks() + "Beta.009"));

  // The renamed bank: same bytes but for its name, and it loads with its clipboards.
  Bytes renamed = test::ReadBytes(local + "Alpha (2).clb");
  Bytes original = test::ReadBytes(Banks() + "Alpha.clb");
  TBankHeader header;
  std::memcpy(&header, original.data() + BankSignatureSize, sizeof header);
  SetFieldText(header.Name, "Alpha (2)");
  std::memcpy(original.data() + BankSignatureSize, &header, sizeof header);
  EXPECT_EQ(renamed, original);

  TBanks banks(tmp_ / "home/");
  const TBankItem* loaded = banks.LoadBank(entries[0], local + "Alpha (2).clb");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Name(), "Alpha (2)");
  EXPECT_GT(loaded->Slots[0].Size, 0);
  EXPECT_GT(loaded->Slots[1].Size, 0);
  EXPECT_EQ(loaded->Slots[2].Size, 0);
  EXPECT_EQ(loaded->Header.Access, 6);

  // Through the bank list: its names count as taken.
  TArchiveImport more;
  ASSERT_TRUE(ImportArchive(Out() + "all.ckb", local, TakenBankNames(banks), more, error)) << error;
  EXPECT_EQ(more.Names[0], "Alpha (3)");
  // Nothing but the banks' files: every temporary name has gone.
  for (const auto& name : Listing(local)) EXPECT_NE(name[0], '.') << name;
}

// A package built by hand, for archives that no export would write.
struct TPackageBuilder {
  Bytes Bytes_;
  TPackageBuilder& Int(std::int32_t v) {
    PutInt32(Bytes_, v);
    return *this;
  }
  TPackageBuilder& Raw(const Bytes& b) {
    Bytes_.insert(Bytes_.end(), b.begin(), b.end());
    return *this;
  }
  TPackageBuilder& File(const Bytes& b) { return Int(static_cast<std::int32_t>(b.size())).Raw(b); }
};

TEST_F(TArchiveTest, HostileArchivesAreRefusedAndWriteNothing) {
  const Bytes bank = BankFileBytes("Evil");
  const Bytes clip = ClipFileBytes("x");
  Bytes noSignature = bank;
  noSignature[0] = 'k';
  Bytes good = Archive(TPackageBuilder().Int(1).File(bank).Int(1).File(clip).Bytes_);
  Bytes badSignature = good;
  badSignature[25] = 'z';
  Bytes noZero = good;
  noZero[26] = ' ';
  struct TCase {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"empty file", {}},
      {"signature only in part", Bytes(ArchiveSignature, ArchiveSignature + 20)},
      {"bad signature", badSignature},
      {"signature without its zero", noZero},
      {"no package", Bytes(ArchiveSignature, ArchiveSignature + 27)},
      {"truncated stream",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"bank count beyond the data", Archive(TPackageBuilder().Int(2).File(bank).Int(0).Bytes_)},
      {"huge bank count", Archive(TPackageBuilder().Int(0x7FFFFFFF).File(bank).Int(0).Bytes_)},
      {"negative bank count", Archive(TPackageBuilder().Int(-1).Bytes_)},
      {"bank size beyond the data",
       Archive(TPackageBuilder().Int(1).Int(100000).Raw(bank).Int(0).Bytes_)},
      {"negative bank size", Archive(TPackageBuilder().Int(1).Int(-5).Raw(bank).Int(0).Bytes_)},
      {"short bank file",
       Archive(
           TPackageBuilder().Int(1).File(Bytes(bank.begin(), bank.begin() + 100)).Int(0).Bytes_)},
      {"bank file without its signature",
       Archive(TPackageBuilder().Int(1).File(noSignature).Int(0).Bytes_)},
      {"clip count of 11", Archive(TPackageBuilder()
                                       .Int(1)
                                       .File(bank)
                                       .Int(11)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .File(clip)
                                       .Bytes_)},
      {"negative clip count", Archive(TPackageBuilder().Int(1).File(bank).Int(-1).Bytes_)},
      {"clip count beyond the data",
       Archive(TPackageBuilder().Int(1).File(bank).Int(3).File(clip).Bytes_)},
      {"clip size beyond the data",
       Archive(TPackageBuilder().Int(1).File(bank).Int(1).Int(5000).Raw(clip).Bytes_)},
      {"second bank damaged",
       Archive(TPackageBuilder().Int(2).File(bank).Int(0).File(noSignature).Int(0).Bytes_)},
      {"data after the last bank",
       Archive(TPackageBuilder().Int(1).File(bank).Int(0).Int(0).Bytes_)},
  };
  const std::string local = Banks();
  MakeBank(local, "Existing", {0});
  const auto before = Listing(tmp_.Path());
  for (const auto& c : cases) {
    test::WriteBytes(Out() + "hostile.ckb", c.File);
    const auto withArchive = Listing(tmp_.Path());
    TArchiveImport result;
    std::string error;
    EXPECT_FALSE(ImportArchive(Out() + "hostile.ckb", local, {}, result, error)) << c.Name;
    EXPECT_FALSE(error.empty()) << c.Name;
    EXPECT_EQ(result.Read, TReadResult::Refused) << c.Name;
    EXPECT_TRUE(result.Entries.empty()) << c.Name;
    EXPECT_EQ(Listing(tmp_.Path()), withArchive) << c.Name;
    TArchiveListing listing;
    EXPECT_EQ(ListArchive(c.File, listing, error), TReadResult::Refused) << c.Name;
  }
  fs::remove(Out() + "hostile.ckb");
  EXPECT_EQ(Listing(tmp_.Path()), before);

  TArchiveImport result;
  std::string error;
  ASSERT_TRUE(ImportArchive(Out() + "missing.ckb", local, {}, result, error) == false);
  EXPECT_EQ(result.Read, TReadResult::Unreadable);
  EXPECT_NE(error.find("missing.ckb"), std::string::npos);
}

TEST_F(TArchiveTest, ExpansionBeyondTheCapIsRefused) {
  Bytes package = TPackageBuilder()
                      .Int(1)
                      .File(BankFileBytes("Big"))
                      .Int(1)
                      .File(ClipFileBytes(std::string(200000, 'z')))
                      .Bytes_;
  Bytes archive = Archive(package);
  ASSERT_LT(archive.size(), package.size() / 8);
  TArchiveListing listing;
  std::string error;
  EXPECT_EQ(ListArchive(archive, listing, error, 100000), TReadResult::TooLarge);
  EXPECT_EQ(error, "The archive is too large to import");
  EXPECT_TRUE(listing.Banks.empty());
  ASSERT_EQ(ListArchive(archive, listing, error, package.size()), TReadResult::Ok) << error;
  EXPECT_EQ(listing.PackageSize, package.size());
  ASSERT_EQ(listing.Banks.size(), 1u);
  EXPECT_EQ(listing.Banks[0].Name, "Big");
  EXPECT_EQ(listing.Banks[0].ClipFileSizes,
            std::vector<std::uint64_t>{package.size() - 4 * 4 - BankFileSize});
}

TEST_F(TArchiveTest, NamesThatAreNotFileNamesAreReplaced) {
  const std::string local = tmp_ / "home/LOCAL/";
  fs::create_directories(local);
  TPackageBuilder builder;
  // Paths, and names that would print as something else: control characters, bytes that are
  // not UTF-8 (an overlong "/" among them); hidden names, and one an import uses for its own
  // temporary files, which a later import would delete.
  const std::vector<std::string> unsafe = {"../../escape",
                                           "",
                                           ".",
                                           "..",
                                           "a/b",
                                           "two\nlines",
                                           "bell\a",
                                           "del\x7f",
                                           "Caf\xe9",
                                           "over\xc0\xaflong",
                                           ".hidden",
                                           ".kestrix-import-99999"};
  builder.Int(static_cast<std::int32_t>(unsafe.size()));
  for (const std::string& name : unsafe)
    builder.File(BankFileBytes(name)).Int(1).File(ClipFileBytes(name + "!"));
  test::WriteBytes(Out() + "names.ckb", Archive(builder.Bytes_));
  TArchiveImport result;
  const auto& entries = result.Entries;
  std::string error;
  ASSERT_TRUE(ImportArchive(Out() + "names.ckb", local, {}, result, error)) << error;
  ASSERT_EQ(entries.size(), unsafe.size());
  EXPECT_EQ(result.Names[0], "Imported bank");
  for (std::size_t i = 1; i < unsafe.size(); ++i) {
    EXPECT_EQ(result.Names[i], "Imported bank (" + std::to_string(i + 1) + ")") << i;
    EXPECT_EQ(FieldText(entries[i].FileName), result.Names[i]);
  }
  EXPECT_EQ(Listing(local).size(), 2 * unsafe.size());
  for (const auto& name : Listing(tmp_.Path())) {
    if (fs::is_regular_file(tmp_ / name)) {
      EXPECT_TRUE(name.starts_with("home/LOCAL/") || name.starts_with("out/")) << name;
    }
  }
  Bytes written = test::ReadBytes(local + "Imported bank (2).clb");
  TBankHeader header;
  std::memcpy(&header, written.data() + BankSignatureSize, sizeof header);
  EXPECT_EQ(FieldText(header.Name), "Imported bank (2)");

  // A name too long for a file name is cut so that its files can exist.
  std::string longName(256, 'n');
  test::WriteBytes(Out() + "long.ckb", Archive(TPackageBuilder()
                                                   .Int(2)
                                                   .File(BankFileBytes(longName))
                                                   .Int(0)
                                                   .File(BankFileBytes(longName))
                                                   .Int(0)
                                                   .Bytes_));
  ASSERT_TRUE(ImportArchive(Out() + "long.ckb", local, {}, result, error)) << error;
  EXPECT_EQ(FieldText(entries[0].FileName), std::string(244, 'n'));
  EXPECT_EQ(FieldText(entries[1].FileName), std::string(240, 'n') + " (2)");
  EXPECT_TRUE(fs::exists(local + std::string(240, 'n') + " (2).clb"));
}

TEST_F(TArchiveTest, FailedImportRemovesWhatItWrote) {
  MakeBank(Banks(), "Small", {0, 1});
  MakeBank(Banks(), "Large", {0}, 400000);
  ASSERT_TRUE(Export({"Small", "Large"}, Out() + "two.ckb"));
  const std::string local = Banks() + "LOCAL/";
  TArchiveImport result;
  std::string error;
  {
    TFileSizeLimit limit(100000);
    EXPECT_FALSE(ImportArchive(Out() + "two.ckb", local, {}, result, error));
  }
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
  EXPECT_TRUE(result.Entries.empty());
  EXPECT_FALSE(fs::exists(local));
  fs::create_directory(local);
  {
    TFileSizeLimit limit(100000);
    EXPECT_FALSE(ImportArchive(Out() + "two.ckb", local, {}, result, error));
  }
  EXPECT_TRUE(Listing(local).empty());

  // What a killed import left under its temporary names is cleared by the next import into
  // the folder; the files of an import still running (this process) are not touched.
  const std::string dead = local + ".kestrix-import-999999999-abcdef";
  const std::string running = local + ".kestrix-import-" + std::to_string(::getpid()) + "-abcdef";
  test::WriteBytes(dead, ClipFileBytes("half"));
  test::WriteBytes(running, ClipFileBytes("half"));
  ASSERT_TRUE(ImportArchive(Out() + "two.ckb", local, {}, result, error)) << error;
  EXPECT_EQ(result.Names, (std::vector<std::string>{"Small", "Large"}));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_EQ(Listing(local).size(), 2u + 3 + 1);
}

TEST_F(TArchiveTest, ImportStoppedWhileCheckingWritesNothing) {
  MakeBank(Banks(), "Work", {0, 1}, 300000);
  ASSERT_TRUE(Export({"Work"}, Out() + "a.ckb"));
  const std::string local = tmp_ / "home/LOCAL/";
  // A stop is noticed at the first piece of the first reading.
  TStopFlag stop{1};
  TArchiveProgress progress;
  TArchiveImport result;
  std::string error;
  EXPECT_FALSE(ImportArchive(Out() + "a.ckb", local, {}, result, error, &stop, &progress));
  EXPECT_EQ(result.Read, TReadResult::Stopped);
  EXPECT_FALSE(progress.Writing);
  EXPECT_FALSE(fs::exists(local));
  EXPECT_GT(progress.Total, 0u);
}

TEST_F(TArchiveTest, DamagedClipboardFilesAreLeftOutAndNamed) {
  const Bytes clip = ClipFileBytes("good");
  Bytes noSignature = clip;
  noSignature[17] = '!';
  const Bytes shortHeader(clip.begin(), clip.begin() + 539);
  test::WriteBytes(Out() + "damaged.ckb", Archive(TPackageBuilder()
                                                      .Int(2)
                                                      .File(BankFileBytes("First"))
                                                      .Int(4)
                                                      .File(clip)
                                                      .File(noSignature)
                                                      .File(ClipFileBytes("third"))
                                                      .File(shortHeader)
                                                      .File(BankFileBytes("Second"))
                                                      .Int(1)
                                                      .File(Bytes{})
                                                      .Bytes_));
  TArchiveListing listing;
  std::string error;
  TStopFlag never{0};
  ASSERT_EQ(ListArchiveFile(Out() + "damaged.ckb", listing, error, &never), TReadResult::Ok)
      << error;
  ASSERT_EQ(listing.Banks.size(), 2u);
  EXPECT_EQ(listing.Banks[0].DamagedClips, (std::vector<int>{1, 3}));
  EXPECT_EQ(listing.Banks[1].DamagedClips, std::vector<int>{0});

  const std::string local = Banks();
  TArchiveImport result;
  ASSERT_TRUE(ImportArchive(Out() + "damaged.ckb", local, {}, result, error)) << error;
  EXPECT_EQ(result.Names, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(result.Skipped,
            (std::vector<std::pair<std::string, int>>{{"First", 2}, {"First", 4}, {"Second", 1}}));
  // The good files keep their order and close up.
  EXPECT_EQ(test::ReadBytes(local + "First.000"), clip);
  EXPECT_EQ(test::ReadBytes(local + "First.001"), ClipFileBytes("third"));
  EXPECT_EQ(Listing(local),
            (std::set<std::string>{"First.clb", "First.000", "First.001", "Second.clb"}));
}

// Bank with clipboards 0, 3 (named, locked) and 9, a name on empty 5 and a lock on empty 7: the
// same clipboards under the same numbers after a round trip, the names and locks still theirs.
TEST_F(TArchiveTest, RoundTripKeepsNumbersNamesAndLocksOfABankWithGaps) {
  TBankHeader header = test::MakeHeader("Gaps", {"zero", "", "", "three", "", "five"});
  SetFieldText(header.Clips[9].Name, "nine");
  header.Clips[3].Flags = cfLocked;
  header.Clips[7].Flags = cfLocked;
  test::WriteBank(Banks(), header);
  const std::vector<int> filled{0, 3, 9};
  for (int i : filled)
    test::WriteBytes(Banks() + "Gaps" + ClipFileSuffix(i),
                     ClipFileBytes("clip " + std::to_string(i)));
  ASSERT_TRUE(Export({"Gaps"}, Out() + "gaps.ckb"));

  TArchiveListing listing;
  std::string error;
  ASSERT_EQ(ListArchiveFile(Out() + "gaps.ckb", listing, error), TReadResult::Ok) << error;
  ASSERT_EQ(listing.Banks.size(), 1u);
  EXPECT_EQ(listing.Banks[0].ClipFileSizes.size(), 10u);
  EXPECT_EQ(listing.Banks[0].EmptyClips, (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(listing.Banks[0].DamagedClips.empty());

  const std::string home = tmp_ / "home/";
  TArchiveImport result;
  ASSERT_TRUE(ImportArchive(Out() + "gaps.ckb", home + "LOCAL/", {}, result, error)) << error;
  std::set<std::string> files{"Gaps.clb"};
  for (int i : filled) files.insert("Gaps" + ClipFileSuffix(i));
  EXPECT_EQ(Listing(home + "LOCAL/"), files);
  TBanks banks(home);
  const TBankItem* bank = banks.LoadBank(result.Entries[0], home + "LOCAL/Gaps.clb");
  ASSERT_NE(bank, nullptr);
  for (int i = 0; i < MaxClips; ++i) {
    const bool full = std::count(filled.begin(), filled.end(), i) != 0;
    EXPECT_EQ(bank->Slots[i].Size != 0, full) << i;
    if (full) {
      EXPECT_EQ(test::ReadBytes(home + "LOCAL/Gaps" + ClipFileSuffix(i)),
                test::ReadBytes(Banks() + "Gaps" + ClipFileSuffix(i)))
          << i;
    }
    EXPECT_EQ(FieldText(bank->Header.Clips[i].Name), FieldText(header.Clips[i].Name)) << i;
    EXPECT_EQ(bank->IsLocked(i), i == 3 || i == 7) << i;
  }
}

// In a bank with placeholders a damaged file leaves its own clipboard empty and moves no other;
// a bare header that stands last, or one with bytes after it, is read as what it is.
TEST_F(TArchiveTest, PlaceholdersHoldTheNumbersAroundADamagedFile) {
  Bytes damaged = ClipFileBytes("damaged");
  damaged[3] = '!';
  Bytes countsFormats = Placeholder();
  countsFormats[536] = 1;  // announces a format it does not hold: a clipboard, if a poor one
  Bytes trailing = Placeholder();
  trailing.push_back(0);
  test::WriteBytes(Out() + "a.ckb", Archive(TPackageBuilder()
                                                .Int(1)
                                                .File(BankFileBytes("Work"))
                                                .Int(6)
                                                .File(ClipFileBytes("zero"))
                                                .File(Placeholder())
                                                .File(damaged)
                                                .File(countsFormats)
                                                .File(trailing)
                                                .File(Placeholder())
                                                .Bytes_));
  TArchiveImport result;
  std::string error;
  ASSERT_TRUE(ImportArchive(Out() + "a.ckb", Banks(), {}, result, error)) << error;
  EXPECT_EQ(result.Skipped, (std::vector<std::pair<std::string, int>>{{"Work", 3}}));
  EXPECT_EQ(Listing(Banks()),
            (std::set<std::string>{"Work.clb", "Work.000", "Work.003", "Work.004"}));
  EXPECT_EQ(test::ReadBytes(Banks() + "Work.000"), ClipFileBytes("zero"));
  EXPECT_EQ(test::ReadBytes(Banks() + "Work.003"), countsFormats);
  EXPECT_EQ(test::ReadBytes(Banks() + "Work.004"), trailing);
}

}  // namespace
}  // namespace kestrix
