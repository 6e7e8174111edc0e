#include "platform/Clipboard.h"

namespace kestrix {

namespace {
constexpr std::uint32_t FirstNumber = 0xC000;
constexpr std::uint32_t LastNumber = 0xFFFF;
}  // namespace

std::size_t TBlockInFile::Read(std::uint64_t position, void* buffer, std::size_t count) const {
  if (!file_ || position >= size_) return 0;
  if (count > size_ - position) count = static_cast<std::size_t>(size_ - position);
  return file_->ReadAt(offset_ + position, buffer, count);
}

THandle TBlockInFile::ReadWhole() const {
  THandle whole = THandle::Alloc(size_);
  if (!whole || Read(0, whole.Data(), size_) != size_) return THandle();
  return whole;
}

std::uint32_t TFormatRegistry::Register(const std::string& name) {
  if (name.empty()) return 0;
  std::lock_guard lock(mutex_);
  if (auto found = numbers_.find(name); found != numbers_.end()) return found->second;
  // Numbers above 0xFFFF would not fit a registered format; the range is far beyond any use.
  if (FirstNumber + names_.size() > LastNumber) return 0;
  std::uint32_t number = FirstNumber + static_cast<std::uint32_t>(names_.size());
  names_.push_back(name);
  numbers_.emplace(name, number);
  return number;
}

std::string TFormatRegistry::NameOf(std::uint32_t format) const {
  std::lock_guard lock(mutex_);
  if (format < FirstNumber || format - FirstNumber >= names_.size()) return {};
  return names_[format - FirstNumber];
}

std::uint32_t TFormatRegistry::Find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = numbers_.find(name);
  return found == numbers_.end() ? 0 : found->second;
}

const TClipboardSnapshot::TFormat* TSnapshotClipboard::Find(std::uint32_t format) const {
  for (const auto& f : snapshot_.Formats)
    if (f.Format == format) return &f;
  return nullptr;
}

std::uint32_t TSnapshotClipboard::EnumFormats(std::uint32_t previous) {
  const auto& formats = snapshot_.Formats;
  if (formats.empty()) return 0;
  if (previous == 0) return formats.front().Format;
  for (std::size_t i = 0; i + 1 < formats.size(); ++i)
    if (formats[i].Format == previous) return formats[i + 1].Format;
  return 0;
}

std::string TSnapshotClipboard::FormatName(std::uint32_t format) {
  const auto* found = Find(format);
  return found ? found->Name : std::string();
}

bool TSnapshotClipboard::IsFormatAvailable(std::uint32_t format) { return Find(format) != nullptr; }

THandle TSnapshotClipboard::GetData(std::uint32_t format) {
  const auto* found = Find(format);
  if (!found) return THandle();
  if (found->Later) return found->Later.Block.get();
  return found->Spilled ? BlockOfSpilled(*found->Spilled) : found->Data;
}

TLaterBlock TSnapshotClipboard::GetLater(std::uint32_t format) {
  const auto* found = Find(format);
  return found ? found->Later : TLaterBlock();
}

std::shared_ptr<const TSpillBuffer> TSnapshotClipboard::GetSpilled(std::uint32_t format) {
  const auto* found = Find(format);
  return found ? found->Spilled : nullptr;
}

THandle BlockOfSpilled(const TSpillBuffer& spilled) {
  THandle block = THandle::Alloc(static_cast<std::size_t>(spilled.Size()));
  if (!block || !spilled.ReadAt(0, block.Data(), block.Size())) return THandle();
  return block;
}

}  // namespace kestrix
