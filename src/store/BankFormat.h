#pragma once
// The fixed byte layouts of bank files (.clb), clipboard files (.000 ... .009) and bank list
// entries. Other programs read the same files, so every size and offset is checked below.
#include <cstddef>
#include <cstdint>

namespace kestrix {

inline constexpr int MaxClips = 10;

inline constexpr char BankSignature[] = "Kestrix bank";  // 12 characters + zero
inline constexpr std::size_t BankSignatureSize = 13;
inline constexpr char ClipSignature[] = "Kestrix clipboard";  // 17 characters, zeros to 19
inline constexpr std::size_t ClipSignatureSize = 19;
inline constexpr char ModifiedOrigin[] = "Modified in Kestrix manager";

enum TClipType : std::uint8_t { ctText = 0, ctGraphics = 1, ctHTML = 2, ctRTF = 3, ctData = 4 };
enum TBankKind : std::uint8_t { bkLocal = 0, bkNetwork = 1, bkLinked = 2 };
enum TBankAccess : std::uint8_t { baPasting = 1, baCopying = 2, baModifying = 4 };
enum TClipFlags : std::uint8_t { cfLocked = 1 };

// Standard-clipboard format numbers that the store gives a meaning to.
inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t CF_BITMAP = 2;
inline constexpr std::uint32_t CF_DIB = 8;
inline constexpr std::uint32_t CF_UNICODETEXT = 13;
inline constexpr std::uint32_t FirstRegisteredFormat = 0xC000;
inline constexpr char HtmlFormatName[] = "HTML Format";
inline constexpr char RtfFormatName[] = "Rich Text Format";

#pragma pack(push, 1)

struct TClipEntry {
  std::uint8_t Flags;
  char Name[257];
};

// Bytes 13 ... 3366 of a bank file, read and written as one block.
struct TBankHeader {
  char Name[257];
  TClipEntry Clips[MaxClips];
  std::uint8_t Reserved;
  std::uint8_t Protected;
  char Login[257];     // scrambled
  char Password[257];  // scrambled
  std::uint8_t Access;
};

// What the options file stores of each bank.
struct TBankListEntry {
  char Directory[261];  // ends in "/"; empty for a bank in the local bank directory
  char FileName[257];   // base name of the bank file, without ".clb"
  std::uint8_t Kind;    // TBankKind
};

struct TClipFileHeader {
  char Signature[19];
  std::uint8_t ClipType;
  char Description[257];
  char Origin[257];
  std::uint8_t Zero[2];
  std::int32_t FormatCount;
};

#pragma pack(pop)

inline constexpr std::size_t BankFileSize = 3367;
inline constexpr std::size_t ClipFileHeaderSize = 540;

static_assert(sizeof(TClipEntry) == 258);
static_assert(offsetof(TClipEntry, Flags) == 0);
static_assert(offsetof(TClipEntry, Name) == 1);

static_assert(sizeof(TBankHeader) == 3354);
static_assert(BankSignatureSize + sizeof(TBankHeader) == BankFileSize);
// Offsets in the file are 13 more than in the header.
static_assert(BankSignatureSize + offsetof(TBankHeader, Name) == 13);
static_assert(BankSignatureSize + offsetof(TBankHeader, Clips) == 270);
static_assert(BankSignatureSize + offsetof(TBankHeader, Reserved) == 2850);
static_assert(BankSignatureSize + offsetof(TBankHeader, Protected) == 2851);
static_assert(BankSignatureSize + offsetof(TBankHeader, Login) == 2852);
static_assert(BankSignatureSize + offsetof(TBankHeader, Password) == 3109);
static_assert(BankSignatureSize + offsetof(TBankHeader, Access) == 3366);

static_assert(sizeof(TBankListEntry) == 519);
static_assert(offsetof(TBankListEntry, Directory) == 0);
static_assert(offsetof(TBankListEntry, FileName) == 261);
static_assert(offsetof(TBankListEntry, Kind) == 518);

static_assert(sizeof(TClipFileHeader) == ClipFileHeaderSize);
static_assert(offsetof(TClipFileHeader, Signature) == 0);
static_assert(offsetof(TClipFileHeader, ClipType) == 19);
static_assert(offsetof(TClipFileHeader, Description) == 20);
static_assert(offsetof(TClipFileHeader, Origin) == 277);
static_assert(offsetof(TClipFileHeader, Zero) == 534);
static_assert(offsetof(TClipFileHeader, FormatCount) == 536);

static_assert(sizeof(BankSignature) == BankSignatureSize);

// A bank file begins with "Kestrix bank" and a zero byte.
bool HasBankSignature(const void* first13Bytes);
// A clipboard file begins with "Kestrix clipboard" and a zero byte; bank 18 is not looked at.
bool HasClipSignature(const void* first18Bytes);

}  // namespace kestrix
