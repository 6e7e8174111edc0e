#pragma once
// Taking the standard clipboard into a clipboard of a bank, and putting a stored clipboard back:
// the work of "&Paste from standard clipboard" and "&Copy to standard clipboard" without the
// window, shared by the window's handlers and kbank.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clipboard.h"
#include "base/MemoryBlock.h"
#include "store/ClipDescription.h"

namespace kestrix {

class TBanks;
struct TBankItem;

// The registered format that marks an offer of our own; a capture never stores it.
inline constexpr char OwnOfferFormatName[] = "application/x-kestrix-offer";

// What a capture says when some offered formats could not be read and were left out.
std::string LeftOutText(const std::vector<std::string>& names);

enum class TCaptureResult {
  Captured,
  ClipboardUnavailable,  // the standard clipboard could not be opened or read
  ClipboardEmpty,        // it holds no formats: nothing written
  WriteFailed,           // the clipboard file could not be written: the old file and slot stay
  BeingChanged,          // another process is writing or editing that clipboard: nothing read
  Damaged,  // written over in place (a folder that takes no new file) and stopped part way
};

// What is said of a clipboard whose file a write in place left damaged.
std::string DamagedClipText(int number);

// True when a capture stores a format of this id and name (a registered format with no name, our
// own offer's mark, handles of other kinds and addresses inside the copying program are left out).
bool IsStoredFormat(std::uint32_t format, const std::string& name);
// True for a type whose bytes are an address inside the program that copied
// (GTK_TEXT_BUFFER_CONTENTS): they mean nothing to another process, so such a type is neither
// read from the desktop clipboard, nor stored, nor put back.
bool IsAddressInOwner(std::string_view type);

// Stores every format of the standard clipboard into clipboard `number` of `bank`: the file is
// written beside the old one and replaces it only when complete; then the slot is reloaded from
// it. The lock and the name are not touched. The clipboard's write lock is held throughout, and
// for a shared bank also the bank's lock between machines while the file is written; when
// another program holds that one, BeingChanged, with its text ("The bank NAME is being changed
// on HOST; try again.") in `bankRefusal`. WriteFailed puts why in `writeError` (an errno). The
// caller sets ViewerCache to -1 and calls FillGrid.
TCaptureResult CaptureClipboard(IClipboard& clipboard, const TBanks& banks, TBankItem& bank,
                                int number, std::string* bankRefusal = nullptr,
                                int* writeError = nullptr);

// `text` and the system's reason for `error` ("...: No space left on device"); `text` alone for 0.
std::string WithReason(const std::string& text, int error);

enum class TPutResult {
  Put,
  NoFile,                // no readable clipboard file
  NotAClipboard,         // wrong signature or no blocks
  Damaged,               // a block runs past the end of the file: the clipboard was not touched
  ClipboardUnavailable,  // the standard clipboard could not be opened
};

// Puts every format stored in clipboard `number` of `bank` on the standard clipboard, in stored
// order; registered formats are registered again by name. The whole file is read and checked
// before the standard clipboard is emptied; blocks of StreamedBlockSize bytes or more are left in
// the file, for the clipboard to read when a program asks for them.
// With `markOurs`, the offer also carries OwnOfferFormatName: the launcher's and the manager's
// pastes, which a history must not record again.
TPutResult PutClipboard(IClipboard& clipboard, const TBanks& banks, const TBankItem& bank,
                        int number, bool markOurs = false);

// The two halves of PutClipboard. Reading gives Put with every block, or the reason there is
// nothing to put; putting opens, empties and fills the standard clipboard.
struct TStoredFormat {
  TStoredFormat() = default;
  TStoredFormat(std::uint32_t id, std::string name, THandle data, TBlockInFile inFile = {})
      : Id(id), Name(std::move(name)), Data(std::move(data)), InFile(std::move(inFile)) {}
  std::uint32_t Id = 0;
  std::string Name;     // registered formats only
  THandle Data;         // the block, or
  TBlockInFile InFile;  // a large one left in its file
};
inline constexpr std::uint32_t StreamedBlockSize = 4u << 20;
// Blocks of `leaveInFileFrom` bytes or more are left in the file (InFile), the rest read.
TPutResult ReadStoredFormats(const std::string& clipFilePath, std::vector<TStoredFormat>& formats,
                             std::uint32_t leaveInFileFrom = UINT32_MAX);
TPutResult PutStoredFormats(IClipboard& clipboard, std::vector<TStoredFormat> formats,
                            bool markOurs = false);
// Writes formats as a clipboard file that ReadStoredFormats reads back (type and description
// left empty): how an offer is handed to another process.
bool WriteStoredFormats(const std::string& clipFilePath, const std::vector<TStoredFormat>& formats);

}  // namespace kestrix
