#include "platform/linux/FormatListClipboard.h"

#include <algorithm>

#include "platform/linux/ClipboardReading.h"

namespace kestrix {

TFormatListClipboard::TReading TFormatListClipboard::ReadWith(const TSnapshotReader& read) {
  TClipboardProgress progress;
  TClipboardSnapshot snapshot = read(progress);
  TReading reading;
  reading.Readable = snapshot.Readable;
  for (auto& f : snapshot.Formats)
    reading.Formats.push_back({f.Format, std::move(f.Data), std::move(f.Spilled)});
  reading.LeftOut = std::move(snapshot.LeftOut);
  return reading;
}

bool TFormatListClipboard::Open() {
  if (open_ || !CanOpen()) return false;
  open_ = true;
  emptied_ = read_ = false;
  readable_ = true;
  formats_.clear();
  inFile_.clear();
  leftOut_.clear();
  return true;
}

void TFormatListClipboard::ReadOnce() {
  // Reading waits until the first question: putting a clipboard never waits for the old owner.
  if (!open_ || read_ || emptied_) return;
  read_ = true;
  TReading reading = Read();
  readable_ = reading.Readable;
  formats_ = std::move(reading.Formats);
  leftOut_ = std::move(reading.LeftOut);
}

void TFormatListClipboard::Close() {
  if (!open_) return;
  if (emptied_) Publish(std::move(formats_), std::move(inFile_));
  open_ = emptied_ = false;
  formats_.clear();
  inFile_.clear();
}

bool TFormatListClipboard::Empty() {
  if (!open_) return false;
  emptied_ = true;
  formats_.clear();
  inFile_.clear();
  return true;
}

int TFormatListClipboard::CountFormats() {
  ReadOnce();
  return readable_ ? static_cast<int>(formats_.size()) : -1;
}

std::uint32_t TFormatListClipboard::EnumFormats(std::uint32_t previous) {
  ReadOnce();
  if (!open_ || formats_.empty()) return 0;
  if (previous == 0) return formats_.front().Format;
  for (std::size_t i = 0; i + 1 < formats_.size(); ++i)
    if (formats_[i].Format == previous) return formats_[i + 1].Format;
  return 0;
}

std::string TFormatListClipboard::FormatName(std::uint32_t format) {
  return ProcessFormatRegistry().NameOf(format);
}

std::uint32_t TFormatListClipboard::RegisterFormat(const std::string& name) {
  return ProcessFormatRegistry().Register(name);
}

bool TFormatListClipboard::IsFormatAvailable(std::uint32_t format) {
  ReadOnce();
  return std::any_of(formats_.begin(), formats_.end(),
                     [&](const TFormatData& f) { return f.Format == format; });
}

THandle TFormatListClipboard::GetData(std::uint32_t format) {
  if (!open_) return THandle();
  ReadOnce();
  for (const auto& f : formats_)
    if (f.Format == format) return f.Spilled ? BlockOfSpilled(*f.Spilled) : f.Data;
  return THandle();
}

std::shared_ptr<const TSpillBuffer> TFormatListClipboard::GetSpilled(std::uint32_t format) {
  if (!open_) return nullptr;
  ReadOnce();
  for (const auto& f : formats_)
    if (f.Format == format) return f.Spilled;
  return nullptr;
}

bool TFormatListClipboard::SetDataInFile(std::uint32_t format, TBlockInFile block) {
  if (!ServesFromFiles()) return IClipboard::SetDataInFile(format, std::move(block));
  if (!open_ || !emptied_ || format == 0) return false;
  std::erase_if(formats_, [&](const TFormatData& f) { return f.Format == format; });
  std::erase_if(inFile_, [&](const TFormatInFile& f) { return f.Format == format; });
  inFile_.push_back({format, std::move(block)});
  return true;
}

bool TFormatListClipboard::SetData(std::uint32_t format, THandle block) {
  if (!open_ || !emptied_ || format == 0) return false;
  std::erase_if(inFile_, [&](const TFormatInFile& f) { return f.Format == format; });
  for (auto& f : formats_)
    if (f.Format == format) {
      f.Data = std::move(block);
      return true;
    }
  formats_.push_back({format, std::move(block)});
  return true;
}

}  // namespace kestrix
