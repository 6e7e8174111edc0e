// Capture into a clipboard file and putting it back, through the scripted standard clipboard:
// type and description rules, the stored blocks byte for byte, and the safety rules around
// damaged files and failed writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>

#include "store/Banks.h"
#include "store/ClipFile.h"
#include "platform/ClipTransfer.h"
#include "store/ClipWriteLock.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/ScriptedPlatform.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::uint32_t CF_OEMTEXT = 7, CF_LOCALE = 16;

std::string Dib(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  std::string dib(40, '\0');
  std::uint32_t size = 40;
  std::memcpy(&dib[0], &size, 4);
  std::memcpy(&dib[4], &width, 4);
  std::memcpy(&dib[8], &height, 4);
  dib[12] = 1;
  std::memcpy(&dib[14], &bits, 2);
  return dib + "pixels";
}

std::string FileText(const std::string& path) {
  auto bytes = test::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class ClipTransferTest : public ::testing::Test {
 protected:
  ClipTransferTest() : banks(home.Path()) {
    fs::create_directory(home / "LOCAL");
    test::WriteBank(home / "LOCAL/", test::MakeHeader("Work", {"", "", "", "Named"}));
    auto entry = test::MakeEntry("Work");
    banks.LoadBanks(&entry, 1);
    bank = banks.BankAt(0);
  }
  std::string ClipPath(int number) const { return banks.ClipFilePathByFileName(*bank, number); }

  // The formats as the file stores them: id, or the registered name.
  std::vector<std::string> StoredFormats(int number) const {
    std::vector<std::string> formats;
    for (const auto& block : ListClipFormats(ClipPath(number)))
      formats.push_back(block.Id >= FirstRegisteredFormat ? block.Name : std::to_string(block.Id));
    return formats;
  }

  test::TTempDir home;
  TBanks banks;
  TBankItem* bank = nullptr;
  test::TScriptedClipboard clipboard;
};

TEST(TextPreview, CountsCharactersAndDropsControlBytes) {
  const std::string a131(131, 'a'), a132(132, 'a');
  struct TCase {
    std::string block, preview;
  } cases[] = {
      {"Line one\r\nLine two\0slack"s, "Line oneLine two"},
      {"tab\there\x1F"
       "31 stays\x1E"
       "30 goes"s,
       "tabhere\x1F"
       "31 stays30 goes"},
      {a132 + "tail", a132},
      {a131 + "é" + "tail", a131 + "é"},    // the 132nd character is two bytes, kept whole
      {a131 + "\xE2\x82\xAC", a131 + "€"},  // three bytes
      {a132 + "é", a132},
      {"caf\xE9 au lait", "caf\xE9 au lait"},  // a byte from another code page is one character
      {"cut \xE2\x82", "cut \xE2\x82"},        // a sequence the block cuts off: single bytes
      {""s, ""},
      {"\0after zero"s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPreview(c.block), c.preview) << c.block;
  std::string wide;
  for (int i = 0; i < 140; ++i) wide += "Ж";
  std::string preview = TextPreview(wide);
  EXPECT_EQ(preview.size(), 132u * 2);
  EXPECT_TRUE(IsValidUtf8(preview));
}

TEST(PictureDescription, WidthHeightBits) {
  EXPECT_EQ(PictureDescription(Dib(640, 480, 24)), "640x480x24");
  EXPECT_EQ(PictureDescription(Dib(640, -480, 32)), "640x-480x32");
  EXPECT_EQ(PictureDescription(std::string(15, '\0')), "");
}

TEST_F(ClipTransferTest, TypesDescriptionsAndStoredFormats) {
  const std::string text = "Line one\r\nLine two\0"s;
  const std::string html = "Version:0.9\r\n<b>x</b>\0"s, rtf = "{\\rtf1 x}";
  struct TOffer {
    std::string format;  // a number, or a registered name
    std::string bytes;
  };
  struct TCase {
    std::string name;
    std::vector<TOffer> offer;
    std::uint8_t type;
    std::string description;
    std::vector<std::string> stored;
  } cases[] = {
      {"plain editor text",
       {{"1", text}, {"13", "L\0i\0\0\0"s}, {"16", "\x09\x04\0\0"s}, {"7", text}},
       ctText,
       "Line oneLine two",
       {"1", "13", "16", "7"}},
      {"HTML, text, RTF",
       {{HtmlFormatName, html}, {"1", text}, {RtfFormatName, rtf}},
       ctHTML,
       "Line oneLine two",
       {HtmlFormatName, "1", RtfFormatName}},
      {"RTF, text, HTML",
       {{RtfFormatName, rtf}, {"1", text}, {HtmlFormatName, html}},
       ctHTML,
       "Line oneLine two",
       {RtfFormatName, "1", HtmlFormatName}},
      {"text, RTF",
       {{"1", text}, {RtfFormatName, rtf}},
       ctRTF,
       "Line oneLine two",
       {"1", RtfFormatName}},
      {"picture with handle and palette",
       {{"8", Dib(800, 600, 32)}, {"2", "hbmp"}, {"9", "pal"}},
       ctGraphics,
       "800x600x32",
       {"8"}},
      {"top-down picture", {{"8", Dib(640, -480, 32)}}, ctGraphics, "640x-480x32", {"8"}},
      {"picture, then text",
       {{"8", Dib(800, 600, 32)}, {"1", text}},
       ctText,
       "Line oneLine two",
       {"8", "1"}},
      {"text, then picture",
       {{"1", text}, {"8", Dib(800, 600, 32)}},
       ctText,
       "Line oneLine two",
       {"1", "8"}},
      {"picture, then RTF",
       {{"8", Dib(16, 16, 24)}, {RtfFormatName, rtf}},
       ctRTF,
       "16x16x24",
       {"8", RtfFormatName}},
      {"HTML of a copied picture: no text, known by the picture",
       {{HtmlFormatName, "Version:0.9\r\n<img src=a.png>\0"s}, {"8", Dib(16, 16, 24)}},
       ctHTML,
       "16x16x24",
       {HtmlFormatName, "8"}},
      {"an empty text and a picture",
       {{"1", "\0"s}, {HtmlFormatName, html}, {"8", Dib(16, 16, 24)}},
       ctHTML,
       "16x16x24",
       {"1", HtmlFormatName, "8"}},
      {"an address inside the copying program",
       {{"1", text}, {"GTK_TEXT_BUFFER_CONTENTS", "\x10\x32\x7f\x55\0\0\0\0"s}},
       ctText,
       "Line oneLine two",
       {"1"}},
      {"unknown formats",
       {{"application/x-thing", "\x01\x02"s}, {"unnamed", "x"}, {"7", "oem"}},
       ctData,
       "",
       {"application/x-thing", "7"}},
      {"a format without data", {{"1", text}, {"no data", ""}}, ctText, "Line oneLine two", {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard.Contents.clear();
    std::uint32_t unnamed = 0xC0FF;  // a registered number whose name cannot be had
    for (const auto& item : c.offer) {
      if (item.format == "unnamed")
        clipboard.Offer(unnamed, item.bytes);
      else if (item.format == "no data")
        clipboard.OfferWithoutData(CF_OEMTEXT);
      else if (std::isdigit(static_cast<unsigned char>(item.format[0])))
        clipboard.Offer(static_cast<std::uint32_t>(std::stoul(item.format)), item.bytes);
      else
        clipboard.OfferRegistered(item.format, item.bytes);
    }
    ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 2), TCaptureResult::Captured);
    EXPECT_FALSE(clipboard.IsOpen);
    EXPECT_EQ(StoredFormats(2), c.stored);

    TReadFile file;
    TClipFileHeader header;
    ASSERT_TRUE(OpenClipFile(ClipPath(2), file, header));
    EXPECT_EQ(header.ClipType, c.type);
    EXPECT_EQ(FieldText(header.Description), c.description);
    EXPECT_EQ(FieldText(header.Origin), "Modified in Kestrix manager");
    EXPECT_EQ(header.FormatCount, static_cast<std::int32_t>(c.stored.size()));

    const TClipSlot& slot = bank->Slots[2];
    EXPECT_EQ(slot.Size, static_cast<std::int32_t>(file.Size()));
    EXPECT_EQ(slot.ClipType, c.type);
    EXPECT_EQ(FieldText(slot.Description), c.description);
    EXPECT_GT(slot.Date, 0);
    const TClipContents contents = banks.Contents(*bank, 2);
    for (const auto& item : c.offer) {
      if (item.format == "1") {
        ASSERT_TRUE(contents.TextData);
        EXPECT_EQ(std::string(contents.TextData.Bytes().begin(), contents.TextData.Bytes().end()),
                  item.bytes);
      }
      if (item.format == "8") {
        EXPECT_TRUE(contents.PictureData);
      }
    }
    EXPECT_EQ(static_cast<bool>(contents.HtmlData), c.type == ctHTML);
  }
}

TEST_F(ClipTransferTest, BlocksAreStoredWholeInTheFileLayout) {
  clipboard.Offer(CF_TEXT, "hi\0slack"s);
  clipboard.OfferRegistered("Rich Text Format", "{\\rtf1}");
  ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 0), TCaptureResult::Captured);
  std::string file = FileText(ClipPath(0));
  ASSERT_EQ(file.size(), 540u + 4 + 4 + 8 + 4 + 1 + 16 + 4 + 7);
  EXPECT_EQ(file.substr(0, 19), "Kestrix clipboard\0\0"s);
  EXPECT_EQ(file.substr(540), "\x01\0\0\0\x08\0\0\0hi\0slack"s + "\x00\xC0\0\0"s + "\x10" +
                                  "Rich Text Format" + "\x07\0\0\0{\\rtf1}"s);
}

// A format a capture kept on disk is copied into the clipboard file as it is, in the same place
// and layout as one held in memory, and a text there is described by its first characters.
TEST_F(ClipTransferTest, FormatsKeptOnDiskAreStoredByteForByte) {
  std::string text = "Spilled words ";
  while (text.size() < (3u << 20)) text += "and more words ";
  text += '\0';
  std::string binary(5u << 20, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 + i / 7);
  auto spilled = [](const std::string& bytes) {
    auto buffer = std::make_shared<TSpillBuffer>(0);
    EXPECT_TRUE(
        buffer->Append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    EXPECT_TRUE(buffer->Spilled());
    return buffer;
  };
  TClipboardSnapshot snapshot;
  snapshot.Readable = true;
  snapshot.Formats.push_back({CF_TEXT, "", THandle(), spilled(text)});
  snapshot.Formats.push_back({0xC001, "application/x-kestrix-binary", THandle(), spilled(binary)});
  snapshot.Formats.push_back({0xC002, "Rich Text Format", THandle::FromBytes("{\\rtf1}", 7)});
  TSnapshotClipboard captured(std::move(snapshot));
  ASSERT_EQ(CaptureClipboard(captured, banks, *bank, 3), TCaptureResult::Captured);

  std::vector<TStoredFormat> formats;
  ASSERT_EQ(ReadStoredFormats(ClipPath(3), formats), TPutResult::Put);
  ASSERT_EQ(formats.size(), 3u);
  auto bytes = [](const TStoredFormat& f) {
    return std::string(reinterpret_cast<const char*>(f.Data.Data()), f.Data.Size());
  };
  EXPECT_TRUE(bytes(formats[0]) == text);
  EXPECT_EQ(formats[1].Name, "application/x-kestrix-binary");
  EXPECT_TRUE(bytes(formats[1]) == binary);
  EXPECT_EQ(bytes(formats[2]), "{\\rtf1}");
  EXPECT_EQ(bank->Slots[3].ClipType, ctRTF);
  EXPECT_EQ(FieldText(bank->Slots[3].Description), TextPreview(text.substr(0, 1000)));
}

// A block still being made when the capture starts writing (a picture decoded on another
// thread) has its place kept while the blocks after it are written: the file comes out byte for
// byte as a capture with the block in hand writes it, also when the block comes out of another
// size than announced, or as none (then it is not stored at all), wherever it stands.
TEST_F(ClipTransferTest, ABlockStillBeingMadeIsStoredAsIfItHadBeenThereFromTheStart) {
  const std::string dib = Dib(4000, 3000, 24) + std::string(3u << 20, 'p');
  std::string png(5u << 20, '\0');
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7 + i / 251);
  const struct {
    const char* name;
    std::uint64_t announced;
    bool none;
    bool first;
  } cases[] = {
      {"of the size announced", dib.size(), false, false},
      {"first in the file", dib.size(), false, true},
      {"larger than announced", dib.size() - 100, false, false},
      {"smaller than announced", dib.size() + 100, false, false},
      {"as none", dib.size(), true, false},
      {"as none, first in the file", dib.size(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = [&](const std::string& bytes) {
      return THandle::FromBytes(bytes.data(), bytes.size());
    };
    auto formats = [&](bool later) {
      TClipboardSnapshot snapshot;
      snapshot.Readable = true;
      if (!c.first) snapshot.Formats.push_back({CF_TEXT, "", block("words\0"s)});
      if (later) {
        // Made only when the capture waits for it, after everything else is written.
        const bool none = c.none;
        TLaterBlock made{c.announced,
                         std::async(std::launch::deferred, [none, bytes = dib] {
                           return none ? THandle() : THandle::FromBytes(bytes.data(), bytes.size());
                         }).share()};
        snapshot.Formats.push_back({CF_DIB, "", THandle(), nullptr, made});
      } else if (!c.none) {
        snapshot.Formats.push_back({CF_DIB, "", block(dib)});
      }
      snapshot.Formats.push_back({0xC001, "PNG", block(png)});
      return snapshot;
    };
    TSnapshotClipboard serial(formats(false));
    ASSERT_EQ(CaptureClipboard(serial, banks, *bank, 1), TCaptureResult::Captured);
    TSnapshotClipboard apart(formats(true));
    ASSERT_EQ(CaptureClipboard(apart, banks, *bank, 2), TCaptureResult::Captured);
    EXPECT_TRUE(FileText(ClipPath(2)) == FileText(ClipPath(1)));
    EXPECT_EQ(StoredFormats(2), StoredFormats(1));
    EXPECT_EQ(bank->Slots[2].ClipType, bank->Slots[1].ClipType);
    EXPECT_EQ(FieldText(bank->Slots[2].Description), FieldText(bank->Slots[1].Description));
  }
  // Nothing of the first writing is left beside the file.
  for (const auto& entry : fs::directory_iterator(home / "LOCAL"))
    EXPECT_EQ(entry.path().filename().string().rfind(TempFilePrefix, 0), std::string::npos)
        << entry.path();
}

TEST_F(ClipTransferTest, LongTextIsDescribedByItsFirst132Characters) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  clipboard.Offer(CF_TEXT, text + '\0');
  ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 1), TCaptureResult::Captured);
  EXPECT_EQ(FieldText(bank->Slots[1].Description), text.substr(0, 132));
  EXPECT_EQ(banks.Contents(*bank, 1).TextData.Size(), 301u);
}

TEST_F(ClipTransferTest, LockedClipboardIsOverwrittenKeepingLockAndName) {
  banks.SetClipLock(bank, 3, true);
  bank->Modified = 0;
  test::WriteTextClip(ClipPath(3), "old");
  clipboard.Offer(CF_TEXT, "new\0"s);
  ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 3), TCaptureResult::Captured);
  EXPECT_EQ(FieldText(bank->Slots[3].Description), "new");
  EXPECT_TRUE(bank->IsLocked(3));
  EXPECT_EQ(FieldText(bank->Header.Clips[3].Name), "Named");
  EXPECT_EQ(bank->Modified, 0) << "the bank header is not changed";
}

TEST_F(ClipTransferTest, NothingChangesWhenThereIsNothingToTakeOrTheClipboardIsBusy) {
  test::WriteTextClip(ClipPath(4), "kept");
  ASSERT_TRUE(LoadClipSlot(ClipPath(4), bank->Slots[4]));
  const std::string before = FileText(ClipPath(4));
  const std::int32_t size = bank->Slots[4].Size;

  EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 4), TCaptureResult::ClipboardEmpty);
  EXPECT_FALSE(clipboard.IsOpen);
  clipboard.Offer(CF_TEXT, "new\0"s);
  clipboard.OpenFails = true;
  EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 4), TCaptureResult::ClipboardUnavailable);

  EXPECT_EQ(FileText(ClipPath(4)), before);
  EXPECT_EQ(bank->Slots[4].Size, size);
  EXPECT_EQ(FieldText(bank->Slots[4].Description), "kept");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home / "LOCAL")) ++files;
  EXPECT_EQ(files, 2) << "bank file and clipboard 04 only: no temporary file left";
}

TEST_F(ClipTransferTest, FailedWriteLeavesTheOldFileAndSlot) {
  test::WriteTextClip(ClipPath(5), "kept");
  ASSERT_TRUE(LoadClipSlot(ClipPath(5), bank->Slots[5]));
  const std::string before = FileText(ClipPath(5));
  clipboard.Offer(CF_TEXT, std::string(64 * 1024, 'x') + '\0');

  // The file system refuses to let the new file grow beyond 4 KiB.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  TCaptureResult result = CaptureClipboard(clipboard, banks, *bank, 5);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result, TCaptureResult::WriteFailed);
  EXPECT_FALSE(clipboard.IsOpen);
  EXPECT_EQ(FileText(ClipPath(5)), before);
  EXPECT_EQ(FieldText(bank->Slots[5].Description), "kept");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home / "LOCAL")) ++files;
  EXPECT_EQ(files, 2) << "no temporary file left";

  // A bank whose directory is gone: nothing can be written, nothing changes.
  fs::remove_all(home / "LOCAL");
  EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 5), TCaptureResult::WriteFailed);
  EXPECT_EQ(FieldText(bank->Slots[5].Description), "kept");
}

// Two programs (the launcher and the manager, or kbank) capturing into the same
// clipboard file at once: a reader finds one of the two whole files each time, never a mix or a
// cut one, and no temporary file stays behind.
TEST_F(ClipTransferTest, TwoProgramsCapturingIntoOneFileNeverLeaveItTorn) {
  constexpr std::size_t TextSize = 256 * 1024;
  constexpr int Captures = 150;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      clipboard.Offer(CF_TEXT, std::string(TextSize, c == 0 ? 'a' : 'b') + '\0');
      // The other one's write lock refuses a capture now and then: it is tried again.
      for (int n = 0; n < Captures;) {
        const TCaptureResult r = CaptureClipboard(clipboard, banks, *bank, 6);
        if (r == TCaptureResult::Captured) ++n;
        if (r != TCaptureResult::Captured && r != TCaptureResult::BeingChanged)
          _exit(10 + static_cast<int>(r));
      }
      _exit(0);
    }
  }
  int reads = 0, running = 2;
  std::vector<std::string> faults;
  while (running > 0) {
    for (pid_t& child : children) {
      int status = 0;
      if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a capture failed: " << WEXITSTATUS(status);
        child = 0;
        --running;
      }
    }
    std::vector<TStoredFormat> formats;
    const TPutResult read = ReadStoredFormats(ClipPath(6), formats);
    if (read == TPutResult::NoFile) continue;  // before the first capture
    ++reads;
    if (read != TPutResult::Put || formats.size() != 1 || formats[0].Data.Size() != TextSize + 1) {
      faults.push_back("read " + std::to_string(static_cast<int>(read)));
      continue;
    }
    const auto bytes = formats[0].Data.Bytes();
    const char letter = static_cast<char>(bytes[0]);
    const bool whole =
        (letter == 'a' || letter == 'b') &&
        std::all_of(bytes.begin(), bytes.end() - 1, [&](auto b) { return b == letter; });
    if (!whole) faults.push_back("a mixed text");
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " torn reads of " << reads
                              << ", first: " << faults[0];
  EXPECT_GT(reads, 0);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home / "LOCAL")) ++files;
  EXPECT_EQ(files, 2) << "bank file and clipboard 06 only: no temporary file left";
}

// Another process (the manager capturing or editing) holds clipboard 4's write lock: a capture
// reads nothing and writes nothing until it lets go. Holders in one process share the lock.
TEST_F(ClipTransferTest, AClipboardAnotherProcessWritesIsRefusedAndLeftWhole) {
  test::WriteTextClip(ClipPath(4), "kept");
  const std::string before = FileText(ClipPath(4));
  clipboard.Offer(CF_TEXT, "new\0"s);
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t other = fork();
  if (other == 0) {
    const TClipWriteLock lock(ClipPath(4));
    char byte = lock.Held() ? 1 : 0;
    if (write(held[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);

  EXPECT_FALSE(TClipWriteLock(ClipPath(4)).Held());
  EXPECT_TRUE(TClipWriteLock(ClipPath(3)).Held()) << "each clipboard has its own lock";
  EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 4), TCaptureResult::BeingChanged);
  EXPECT_FALSE(clipboard.IsOpen);
  EXPECT_EQ(FileText(ClipPath(4)), before);

  ASSERT_EQ(write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  {
    const TClipWriteLock mine(ClipPath(4));
    ASSERT_TRUE(mine.Held());
    EXPECT_TRUE(TClipWriteLock(ClipPath(4)).Held()) << "shared within the process";
    EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 4), TCaptureResult::Captured);
  }
  EXPECT_EQ(FieldText(bank->Slots[4].Description), "new");
  for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
}

// A file longer than a clipboard file can be, whose header declares a block of nearly 4 GiB that
// the file does hold (sparse): damaged, at once, with nothing loaded or put.
// A shared bank's clipboard files are written under the bank's lock file, which other machines
// see: while another host holds it, a capture is refused with its text and writes nothing. A
// local bank keeps to its local locks and never looks at such a file.
TEST_F(ClipTransferTest, ACaptureIntoASharedBankAnotherMachineChangesIsRefused) {
  fs::create_directory(home / "Net");
  test::WriteBank(home / "Net/", test::MakeHeader("Team"));
  const TBankListEntry entry = test::MakeEntry("Team", bkNetwork, home / "Net/");
  TBankItem* shared = banks.LoadBank(entry, home / "Net/Team.clb");
  ASSERT_NE(shared, nullptr);
  const std::string clip = banks.ClipFilePathByFileName(*shared, 2);
  test::WriteTextClip(clip, "kept");
  const std::string before = FileText(clip);
  const std::string lockFile = home / "Net/Team.clb.lock";
  const std::string holder = "kestrix lock\nhost office-pc\npid 1\ntime 0\nid 5\n";
  test::WriteBytes(lockFile, test::Bytes(holder));
  test::WriteBytes(home / "LOCAL/Work.clb.lock", test::Bytes(holder));

  clipboard.Offer(CF_TEXT, "new\0"s);
  std::string refusal;
  EXPECT_EQ(CaptureClipboard(clipboard, banks, *shared, 2, &refusal), TCaptureResult::BeingChanged);
  EXPECT_EQ(refusal, "The bank Team is being changed on office-pc; try again.");
  EXPECT_FALSE(clipboard.IsOpen);
  EXPECT_EQ(FileText(clip), before);
  EXPECT_EQ(FileText(lockFile), holder);

  EXPECT_EQ(CaptureClipboard(clipboard, banks, *bank, 2), TCaptureResult::Captured)
      << "a local bank";
  ASSERT_EQ(::unlink(lockFile.c_str()), 0);
  refusal.clear();
  EXPECT_EQ(CaptureClipboard(clipboard, banks, *shared, 2, &refusal), TCaptureResult::Captured);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(FieldText(shared->Slots[2].Description), "new");
  EXPECT_FALSE(fs::exists(lockFile)) << "let go once the file is written";
}

TEST_F(ClipTransferTest, AFileLongerThanAClipboardFileCanBeIsDamagedAndNothingIsLoaded) {
  test::WriteTextClip(ClipPath(2), "small");
  ASSERT_TRUE(LoadClipSlot(ClipPath(2), bank->Slots[2]));
  auto bytes = test::ReadBytes(ClipPath(2));
  TClipFileHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  header.FormatCount = 1;
  std::string file(reinterpret_cast<const char*>(&header), sizeof header);
  const std::uint32_t huge = 0xFFFFFFF0u;
  file += std::string("\x01\0\0\0", 4);
  file.append(reinterpret_cast<const char*>(&huge), 4);
  test::WriteBytes(ClipPath(2), test::Bytes(file));
  fs::resize_file(ClipPath(2), file.size() + huge);  // sparse: no disk is taken
  ASSERT_TRUE(LoadClipSlot(ClipPath(2), bank->Slots[2]));

  std::vector<TStoredFormat> formats;
  EXPECT_EQ(ReadStoredFormats(ClipPath(2), formats), TPutResult::Damaged);
  EXPECT_TRUE(formats.empty());
  EXPECT_FALSE(banks.Contents(*bank, 2).TextData);
}

// Blocks from a size on are left in their file and read from there as they are asked for: a file
// replaced meanwhile still gives its own block, one cut short ends the block where it ends, and
// writing the formats out (the hand-over to kbank) copies such a block a piece at a time.
TEST_F(ClipTransferTest, LargeBlocksStayInTheFileUntilAskedFor) {
  const std::vector<std::uint8_t> large(3 << 20, 'L');
  test::WriteClip(ClipPath(1), ctText, "big",
                  {{CF_TEXT, "", test::Bytes("small")}, {0xC001, "application/x-big", large}});
  std::vector<TStoredFormat> formats;
  const std::uint64_t before = FileBytesRead();
  ASSERT_EQ(ReadStoredFormats(ClipPath(1), formats, 1 << 20), TPutResult::Put);
  EXPECT_LT(FileBytesRead() - before, 4096u) << "the large block was read";
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].Data.Bytes(), test::Bytes("small"));
  EXPECT_FALSE(formats[0].InFile);
  ASSERT_TRUE(formats[1].InFile);
  EXPECT_FALSE(formats[1].Data);
  EXPECT_EQ(formats[1].InFile.Size(), large.size());

  // Replaced, as a capture replaces a clipboard file.
  test::WriteTextClip(ClipPath(2), "other");
  fs::rename(ClipPath(2), ClipPath(1));
  EXPECT_EQ(formats[1].InFile.ReadWhole().Bytes(), large);
  const std::string handed = home / "handed";
  ASSERT_TRUE(WriteStoredFormats(handed, formats));
  std::vector<TStoredFormat> again;
  ASSERT_EQ(ReadStoredFormats(handed, again), TPutResult::Put);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].Name, "application/x-big");
  EXPECT_EQ(again[1].Data.Bytes(), large);
  // A clipboard that takes whole blocks only gets this one read whole.
  ASSERT_EQ(PutStoredFormats(clipboard, formats), TPutResult::Put);
  EXPECT_EQ(clipboard.Bytes(clipboard.Registry.Find("application/x-big")),
            std::string(large.begin(), large.end()));

  // Cut short in place under the reading.
  ASSERT_EQ(ReadStoredFormats(handed, formats, 1 << 20), TPutResult::Put);
  const std::uint64_t blockStart = fs::file_size(handed) - large.size();
  fs::resize_file(handed, blockStart + 1000);
  std::vector<std::uint8_t> read(large.size());
  EXPECT_EQ(formats[1].InFile.Read(0, read.data(), read.size()), 1000u);
  EXPECT_EQ(formats[1].InFile.Read(1000, read.data(), read.size()), 0u);
  EXPECT_FALSE(formats[1].InFile.ReadWhole());
}

TEST_F(ClipTransferTest, PutBackRestoresEveryFormatInOrderWithRegisteredNamesRenumbered) {
  clipboard.Offer(CF_TEXT, "Line\0"s);
  clipboard.OfferRegistered("HTML Format", "Version:0.9\r\n<b>x</b>");
  clipboard.Offer(CF_LOCALE, "\x09\x04\0\0"s);
  clipboard.OfferRegistered("application/x-thing", "\x00\x01"s);
  clipboard.Offer(CF_DIB, Dib(2, 2, 24));
  ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 6), TCaptureResult::Captured);

  // Another session: the same names have other numbers there.
  test::TScriptedClipboard other;
  other.Registry.Register("something else");
  other.Registry.Register("application/x-thing");
  other.Offer(CF_TEXT, "previous\0"s);
  ASSERT_EQ(PutClipboard(other, banks, *bank, 6), TPutResult::Put);
  EXPECT_FALSE(other.IsOpen);
  const std::uint32_t html = other.Registry.Find("HTML Format");
  const std::uint32_t thing = other.Registry.Find("application/x-thing");
  EXPECT_EQ(thing, 0xC001u);
  EXPECT_EQ(html, 0xC002u);
  EXPECT_EQ(other.Formats(), (std::vector<std::uint32_t>{CF_TEXT, html, CF_LOCALE, thing, CF_DIB}));
  EXPECT_EQ(other.Bytes(CF_TEXT), "Line\0"s);
  EXPECT_EQ(other.Bytes(html), "Version:0.9\r\n<b>x</b>");
  EXPECT_EQ(other.Bytes(thing), "\x00\x01"s);
  EXPECT_EQ(other.Bytes(CF_DIB), Dib(2, 2, 24));
  EXPECT_EQ(other.Calls.front(), "Open");
  EXPECT_EQ(other.Calls[1], "Empty");
  EXPECT_EQ(other.Calls.back(), "Close");
}

// A clipboard stored before addresses inside the copying program were left out does not offer
// that address back.
TEST_F(ClipTransferTest, PutBackLeavesOutAnAddressInsideTheCopyingProgram) {
  const auto block = [](const std::string& bytes) {
    return THandle::FromBytes(bytes.data(), bytes.size());
  };
  ASSERT_TRUE(WriteStoredFormats(
      ClipPath(7), {{CF_TEXT, "", block("Line\0"s)},
                    {FirstRegisteredFormat, "GTK_TEXT_BUFFER_CONTENTS", block("\x10\x32\0\0"s)},
                    {FirstRegisteredFormat + 1, "application/x-thing", block("thing")}}));
  ASSERT_EQ(PutClipboard(clipboard, banks, *bank, 7), TPutResult::Put);
  const std::uint32_t thing = clipboard.Registry.Find("application/x-thing");
  EXPECT_EQ(clipboard.Formats(), (std::vector<std::uint32_t>{CF_TEXT, thing}));
  EXPECT_EQ(clipboard.Registry.Find("GTK_TEXT_BUFFER_CONTENTS"), 0u);
}

TEST_F(ClipTransferTest, PutBackLeavesTheClipboardAloneForBadFiles) {
  using test::TBlock;
  const std::vector<std::uint8_t> good =
      test::MakeClipFile(ctText, "d", {{CF_TEXT, "", test::Bytes("ok")}});
  std::vector<std::uint8_t> wrongSignature = good;
  wrongSignature[0] = 'X';
  std::vector<std::uint8_t> overrun = test::MakeClipFile(
      ctText, "d", {{CF_TEXT, "", test::Bytes("first")}, {CF_DIB, "", test::Bytes("0123456789")}});
  overrun.erase(overrun.end() - 3, overrun.end());  // the second block's size runs past the end
  std::vector<std::uint8_t> negativeCount = good;
  std::memset(&negativeCount[536], 0xFF, 4);
  struct TCase {
    std::string name;
    std::optional<std::vector<std::uint8_t>> file;
    TPutResult result;
  } cases[] = {
      {"no file", std::nullopt, TPutResult::NoFile},
      {"wrong signature", wrongSignature, TPutResult::NotAClipboard},
      {"no blocks", test::MakeClipFile(ctText, "", {}), TPutResult::NotAClipboard},
      {"negative count", negativeCount, TPutResult::NotAClipboard},
      {"block past the end", overrun, TPutResult::Damaged},
      {"count beyond the blocks",
       test::MakeClipFile(ctText, "", {{CF_TEXT, "", test::Bytes("a")}}, 1000000),
       TPutResult::Damaged},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 300),
       TPutResult::NotAClipboard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ClipPath(7));
    if (c.file) test::WriteBytes(ClipPath(7), *c.file);
    test::TScriptedClipboard target;
    target.Offer(CF_TEXT, "untouched\0"s);
    EXPECT_EQ(PutClipboard(target, banks, *bank, 7), c.result);
    EXPECT_TRUE(target.Calls.empty()) << "the clipboard was not even opened";
    EXPECT_EQ(target.Bytes(CF_TEXT), "untouched\0"s);
  }
}

TEST_F(ClipTransferTest, PutBackOfEmptyBlocksAndWhenTheClipboardIsBusy) {
  test::WriteBytes(ClipPath(8), test::MakeClipFile(ctData, "",
                                                   {{CF_OEMTEXT, "", {}},
                                                    {0xC123, "", test::Bytes("nameless")},
                                                    {0xC555, "Custom", test::Bytes("c")}}));
  test::TScriptedClipboard target;
  target.OpenFails = true;
  target.Offer(CF_TEXT, "untouched\0"s);
  EXPECT_EQ(PutClipboard(target, banks, *bank, 8), TPutResult::ClipboardUnavailable);
  EXPECT_EQ(target.Bytes(CF_TEXT), "untouched\0"s);

  target.OpenFails = false;
  ASSERT_EQ(PutClipboard(target, banks, *bank, 8), TPutResult::Put);
  // A registered format stored without a name cannot be registered again; it is left out.
  EXPECT_EQ(target.Formats(),
            (std::vector<std::uint32_t>{CF_OEMTEXT, target.Registry.Find("Custom")}));
  EXPECT_EQ(target.Contents[0].Data.Size(), 0u);
  EXPECT_TRUE(static_cast<bool>(target.Contents[0].Data)) << "an empty block, not none";
}

// The runtime folder keeps no lock file nobody holds: a released lock removes its file, and one
// left by a killed holder goes at the next sweep, while a held one stays.
TEST_F(ClipTransferTest, LockFilesLastOnlyWhileHeld) {
  const test::TTempDir runtime;
  const test::TEnv env("XDG_RUNTIME_DIR", runtime.Path());
  const auto lockFiles = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(runtime.Path()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    const TClipWriteLock first(ClipPath(1));
    ASSERT_TRUE(first.Held());
    const TClipWriteLock again(ClipPath(1));
    EXPECT_EQ(lockFiles().size(), 1u);
  }
  EXPECT_TRUE(lockFiles().empty()) << "released";
  clipboard.Offer(CF_TEXT, "new\0"s);
  ASSERT_EQ(CaptureClipboard(clipboard, banks, *bank, 2), TCaptureResult::Captured);
  EXPECT_TRUE(lockFiles().empty()) << "after a capture";

  // A holder killed while it wrote clipboard 5; another still writes clipboard 7.
  const pid_t killed = fork();
  if (killed == 0) {
    const TClipWriteLock lock(ClipPath(5));
    _exit(lock.Held() ? 0 : 1);  // no destructor runs: as if it were killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const TClipWriteLock lock(ClipPath(7));
    char byte = lock.Held() ? 1 : 0;
    if (write(held[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);
  ASSERT_EQ(lockFiles().size(), 2u);
  RemoveReleasedClipLocks();
  EXPECT_EQ(lockFiles(),
            std::vector<std::string>{fs::path(ClipLockFilePath(ClipPath(7))).filename()})
      << "the held one stays";
  EXPECT_FALSE(TClipWriteLock(ClipPath(7)).Held());
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(TClipWriteLock(ClipPath(7)).Held());
  RemoveReleasedClipLocks();
  EXPECT_TRUE(lockFiles().empty());
  for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace kestrix
