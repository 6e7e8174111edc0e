#pragma once
// Editing a clipboard with an external program, without the window: the file the program gets
// (the clipboard's contents, or a template for a new clipboard), and the import of that file
// back into the clipboard's file and slot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "store/BankFormat.h"

namespace kestrix {

struct TClipSlot;
struct TClipContents;

// The temporary file each editable type goes through, in AppDir: "tmp.txt", "tmp.bmp",
// "tmp.rtf"; empty for HTML and other data, which cannot be edited.
std::string EditFileName(std::uint8_t type);

inline constexpr std::size_t BitmapFileHeaderSize = 14;

// The 14-byte bitmap file header written before a stored device-independent bitmap: "BM", the
// file size, two reserved zeros, and the offset of the pixels behind the colour table.
std::vector<std::uint8_t> BitmapFileHeader(const std::uint8_t* dib, std::size_t size);

// What a new clipboard starts from: an empty text, an RTF skeleton, a white 16 x 16 picture.
std::vector<std::uint8_t> EditTemplate(std::uint8_t type);

// The bytes the editor gets for a clipboard: the text up to its first zero, the picture as a
// bitmap file, or the whole RTF block. A clipboard without contents of its type starts from its
// template, as a new clipboard does.
std::vector<std::uint8_t> EditFileContents(std::uint8_t type, const TClipContents& contents);

// An edited file that would make a clipboard file larger than the slot's size field can tell.
inline constexpr std::uint64_t MaxEditFileSize = 0x7FFFFFFF - 544;

inline constexpr char EditedRtfDescription[] = "modified in Kestrix";
inline constexpr char CannotOpenEditFileText[] =
    "The file with clipboard contents could not be opened. Please try opening it again.";

enum class TEditImportResult {
  Imported,
  CannotOpen,   // the edited file cannot be opened, or is too large to be a clipboard
  WriteFailed,  // the clipboard file could not be written: the old file and the slot stay
};

// Imports the edited file `editFile` as the only format of a clipboard of `type`: the clipboard
// file `clipFilePath` is written beside the old one and replaces it whole; only then is `slot`
// refilled (type, date, origin, description, size; the one block is read from the new file when
// next needed). Name and lock are not the slot's, so they stay.
// WriteFailed puts why in `writeError` (an errno).
TEditImportResult ImportEditedFile(const std::string& editFile, std::uint8_t type,
                                   const std::string& clipFilePath, TClipSlot& slot,
                                   int* writeError = nullptr);

// The message for a failed import: the open message, or "Cannot write the clipboard file", the
// path and the system's reason for `writeError`.
std::string ImportErrorText(TEditImportResult result, const std::string& clipFilePath,
                            int writeError = 0);

}  // namespace kestrix
