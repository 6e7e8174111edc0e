// The files an external editor gets, and the import of what it leaves: templates and bitmap
// headers byte for byte, the clipboard file and slot an import makes, and the failures that must
// leave the old clipboard as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "store/Banks.h"
#include "store/ClipEdit.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;
using test::WriteBytes;
using Bytevec = std::vector<std::uint8_t>;

std::uint32_t Le32At(const Bytevec& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// A packed bitmap: information header of `headerSize` bytes, then `tail` bytes of pixels.
Bytevec Dib(std::int32_t width, std::int32_t height, std::uint16_t bits,
            std::uint32_t colorsUsed = 0, std::uint32_t compression = 0,
            std::uint32_t headerSize = 40, std::size_t tail = 1040) {
  Bytevec dib(headerSize + tail, 0xAB);
  std::memset(dib.data(), 0, headerSize);
  std::memcpy(&dib[0], &headerSize, 4);
  std::memcpy(&dib[4], &width, 4);
  std::memcpy(&dib[8], &height, 4);
  dib[12] = 1;
  std::memcpy(&dib[14], &bits, 2);
  std::memcpy(&dib[16], &compression, 4);
  std::memcpy(&dib[32], &colorsUsed, 4);
  return dib;
}

TEST(EditTemplates, AreTheFixedFilesByteForByte) {
  const Bytevec rtf = EditTemplate(ctRTF);
  EXPECT_EQ(rtf.size(), 156u);
  EXPECT_EQ(std::string(rtf.begin(), rtf.end()),
            "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl "
            "{\\f0\\fnil\\fcharset204{\\*\\fname Times "
            "New Roman;}Times New Roman Cyr;}}\r\n\\uc1\\pard\\ulnone\\f0\\fs20\\par\r\n}\r\n");

  const Bytevec bmp = EditTemplate(ctGraphics);
  ASSERT_EQ(bmp.size(), 822u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  const std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
      {2, 822}, {6, 0},    {10, 54},   {14, 40},   {18, 16}, {22, 16}, {26, 1 | 24u << 16},
      {30, 0},  {34, 768}, {38, 3780}, {42, 3780}, {46, 0},  {50, 0}};
  for (auto [at, value] : fields) EXPECT_EQ(Le32At(bmp, at), value) << "at " << at;
  EXPECT_TRUE(std::all_of(bmp.begin() + 54, bmp.end(), [](std::uint8_t b) { return b == 255; }));

  EXPECT_TRUE(EditTemplate(ctText).empty());
  EXPECT_EQ(EditFileName(ctText), "tmp.txt");
  EXPECT_EQ(EditFileName(ctGraphics), "tmp.bmp");
  EXPECT_EQ(EditFileName(ctRTF), "tmp.rtf");
  EXPECT_EQ(EditFileName(ctHTML), "");
  EXPECT_EQ(EditFileName(ctData), "");
}

TEST(BitmapFileHeader, PixelOffsetFollowsHeaderMasksAndColourTable) {
  struct Case {
    const char* what;
    Bytevec dib;
    std::uint32_t offset;
  };
  const std::vector<Case> cases = {
      {"24 bits: no colour table", Dib(2, 2, 24), 54},
      {"8 bits, colours used 0: 256 entries", Dib(2, 2, 8), 54 + 4 * 256},
      {"1 bit: 2 entries", Dib(2, 2, 1), 54 + 8},
      {"4 bits, colours used 3", Dib(2, 2, 4, 3), 54 + 12},
      {"32 bits with colours used 2", Dib(2, 2, 32, 2), 54 + 8},
      {"16 bits, bit fields: three masks", Dib(2, 2, 16, 0, 3), 54 + 12},
      {"a 124-byte header", Dib(2, 2, 24, 0, 0, 124), 14 + 124},
      {"colours used beyond the file: cut to the file's end", Dib(2, 2, 8, 0x40000000),
       14 + 40 + 1040},
      {"too short for a header", Bytevec(10, 0), 24},
  };
  for (const Case& c : cases) {
    const Bytevec header = BitmapFileHeader(c.dib.data(), c.dib.size());
    ASSERT_EQ(header.size(), 14u) << c.what;
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(header[1], 'M');
    EXPECT_EQ(Le32At(header, 2), c.dib.size() + 14) << c.what;
    EXPECT_EQ(Le32At(header, 6), 0u) << c.what;
    EXPECT_EQ(Le32At(header, 10), c.offset) << c.what;
  }
}

TEST(EditFileContents, WritesWhatTheEditorOfEachTypeReads) {
  TClipContents text;
  text.TextData = THandle::FromBytes("line\r\n\0garbage", 14);
  EXPECT_EQ(EditFileContents(ctText, text), Bytes("line\r\n"));

  TClipContents picture;
  const Bytevec dib = Dib(3, 1, 24);
  picture.PictureData = THandle::FromBytes(dib.data(), dib.size());
  Bytevec expected = BitmapFileHeader(dib.data(), dib.size());
  expected.insert(expected.end(), dib.begin(), dib.end());
  EXPECT_EQ(EditFileContents(ctGraphics, picture), expected);

  TClipContents rtf;
  rtf.RtfData = THandle::FromBytes("{\\rtf1 x}\0", 10);
  EXPECT_EQ(EditFileContents(ctRTF, rtf).size(), 10u);  // every byte of the block

  // A named clipboard without contents starts from its type's template.
  EXPECT_TRUE(EditFileContents(ctText, {}).empty());
  EXPECT_EQ(EditFileContents(ctGraphics, {}), EditTemplate(ctGraphics));
  EXPECT_EQ(EditFileContents(ctGraphics, text), EditTemplate(ctGraphics));
}

class ImportTest : public ::testing::Test {
 protected:
  std::string Edited() const { return dir / "tmp.edit"; }
  std::string Clip() const { return dir / "Work.003"; }

  // The one block of the clipboard file written by an import.
  struct TStored {
    TClipFileHeader Header;
    TFormatBlockInfo Block;
    Bytevec Data;
  };
  TStored ReadStored() const {
    TStored stored{};
    TReadFile file;
    EXPECT_TRUE(OpenClipFile(Clip(), file, stored.Header));
    EXPECT_TRUE(ReadFormatBlockInfo(file, stored.Block));
    stored.Data.resize(stored.Block.DataSize);
    EXPECT_TRUE(file.ReadExact(stored.Data.data(), stored.Data.size()));
    EXPECT_EQ(file.Remaining(), 0u);
    return stored;
  }

  test::TTempDir dir;
};

TEST_F(ImportTest, WritesOneBlockAndRefillsTheSlotForEachType) {
  Bytevec picture = EditTemplate(ctGraphics);
  struct Case {
    std::uint8_t type;
    Bytevec file;
    std::uint32_t id;
    std::string name;
    Bytevec data;  // the stored block
    std::string description;
  };
  Bytevec pixels(picture.begin() + 14, picture.end());
  pixels.push_back(0);
  const std::vector<Case> cases = {
      {ctText, Bytes("edited\r\nsecond"), CF_TEXT, "", Bytes(std::string("edited\r\nsecond\0", 15)),
       "editedsecond"},
      {ctText, {}, CF_TEXT, "", Bytevec{0}, ""},
      {ctGraphics, picture, CF_DIB, "", pixels, "16x16x24"},
      {ctGraphics, Bytes("BM12"), CF_DIB, "", Bytevec{0}, ""},
      {ctRTF,
       EditTemplate(ctRTF),
       FirstRegisteredFormat + 1,
       "Rich Text Format",
       {},
       "modified in Kestrix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // The clipboard held three formats before; the import leaves one.
    test::WriteClip(
        Clip(), ctHTML, "old",
        {{CF_TEXT, "", Bytes("a")}, {0xC0AA, "HTML Format", Bytes("b")}, {13, "", Bytes("c")}});
    WriteBytes(Edited(), c.file);
    TClipSlot slot;
    slot.ClipType = ctHTML;
    slot.FormatCount = 3;
    ASSERT_EQ(ImportEditedFile(Edited(), c.type, Clip(), slot), TEditImportResult::Imported);

    const TStored stored = ReadStored();
    EXPECT_EQ(stored.Header.ClipType, c.type);
    EXPECT_EQ(stored.Header.FormatCount, 1);
    EXPECT_EQ(FieldText(stored.Header.Origin), "Modified in Kestrix manager");
    EXPECT_EQ(FieldText(stored.Header.Description), c.description);
    EXPECT_EQ(stored.Block.Id, c.id);
    EXPECT_EQ(stored.Block.Name, c.name);
    Bytevec data = c.data;
    if (c.type == ctRTF) (data = c.file).push_back(0);
    EXPECT_EQ(stored.Data, data);

    EXPECT_EQ(slot.ClipType, c.type);
    EXPECT_EQ(static_cast<std::uintmax_t>(slot.Size), std::filesystem::file_size(Clip()))
        << "the clipboard file's own size";
    EXPECT_EQ(FieldText(slot.Origin), "Modified in Kestrix manager");
    EXPECT_EQ(FieldText(slot.Description), c.description);
    EXPECT_GT(slot.Date, 0);
    // The slot describes the new file, from which its one block is read.
    EXPECT_EQ(slot.Stamp, StampOf(Clip()));
    TReadFile file(Clip());
    ASSERT_TRUE(file.Seek(ClipFileHeaderSize));
    const TClipContents contents = ReadClipContents(file, slot.ClipType, slot.FormatCount);
    const THandle& block = c.type == ctText       ? contents.TextData
                           : c.type == ctGraphics ? contents.PictureData
                                                  : contents.RtfData;
    EXPECT_EQ(block.Bytes(), data);
    EXPECT_EQ(int(bool(contents.TextData)) + bool(contents.PictureData) + bool(contents.HtmlData) +
                  bool(contents.RtfData),
              1);
  }
}

TEST_F(ImportTest, TextDescriptionIsThePreviewCutToTheField) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\xC3\xA9";  // 200 two-byte characters
  WriteBytes(Edited(), Bytes(text));
  TClipSlot slot;
  ASSERT_EQ(ImportEditedFile(Edited(), ctText, Clip(), slot), TEditImportResult::Imported);
  // 132 characters would need 264 bytes; the field keeps 128 whole ones.
  EXPECT_EQ(FieldText(slot.Description), text.substr(0, 256));
  EXPECT_EQ(FieldText(ReadStored().Header.Description), text.substr(0, 256));
}

TEST_F(ImportTest, FailuresLeaveTheOldFileAndSlot) {
  test::WriteTextClip(Clip(), "old text");
  const Bytevec before = ReadBytes(Clip());
  TClipSlot slot;
  slot.Size = 77;
  slot.Stamp = StampOf(Clip());
  const TFileStamp oldStamp = slot.Stamp;

  // No edited file.
  EXPECT_EQ(ImportEditedFile(Edited(), ctText, Clip(), slot), TEditImportResult::CannotOpen);
  // Larger than a clipboard can hold: refused before anything is allocated from its size.
  {
    WriteBytes(Edited(), {});
    ASSERT_EQ(::truncate(Edited().c_str(), static_cast<off_t>(MaxEditFileSize + 1)), 0);
    EXPECT_EQ(ImportEditedFile(Edited(), ctText, Clip(), slot), TEditImportResult::CannotOpen);
  }
  // The clipboard file cannot be replaced: its folder is gone.
  WriteBytes(Edited(), Bytes("new"));
  int writeError = 0;
  EXPECT_EQ(ImportEditedFile(Edited(), ctText, dir / "missing/Work.003", slot, &writeError),
            TEditImportResult::WriteFailed);
  EXPECT_EQ(ImportErrorText(TEditImportResult::WriteFailed, "/x/Work.003", writeError),
            "Cannot write the clipboard file /x/Work.003: No such file or directory");
  EXPECT_EQ(ImportErrorText(TEditImportResult::CannotOpen, "/x/Work.003"),
            "The file with clipboard contents could not be opened. Please try opening it again.");

  EXPECT_EQ(ReadBytes(Clip()), before);
  EXPECT_EQ(slot.Size, 77);
  EXPECT_EQ(slot.Stamp, oldStamp);
}

TEST(FileStamp, SeesAnEditorThatRewritesOrReplacesTheFile) {
  test::TTempDir dir;
  const std::string path = dir / "tmp.txt";
  EXPECT_FALSE(StampOf(path).Exists);
  WriteBytes(path, Bytes("same"));
  const TFileStamp first = StampOf(path);
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(StampOf(path), first);
  // Replaced by a new file of the same size: another inode, whatever the clock says.
  WriteBytes(dir / "new", Bytes("diff"));
  fs::rename(dir / "new", path);
  EXPECT_NE(StampOf(path), first);
}

}  // namespace
}  // namespace kestrix
