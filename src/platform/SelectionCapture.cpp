#include "platform/SelectionCapture.h"

#include <algorithm>

namespace kestrix {

TSelectionCapture::TSelectionCapture(TClipboardProgress* progress, const TPieceSink& pieces)
    : progress_(progress),
      pieces_(pieces),
      timeout_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(ClipboardTimeoutSeconds()))),
      lastProgress_(Clock::now()),
      sizeLimit_(ClipboardSizeLimit()) {}

TSelectionCapture::Clock::time_point TSelectionCapture::Deadline() const {
  if (Stopped()) return Clock::now();
  return lastProgress_ + timeout_;
}

bool TSelectionCapture::Stopped() const { return progress_ && progress_->Stopped(); }

void TSelectionCapture::Begin(const std::string& name) {
  if (progress_) progress_->Start(name);
  const std::uint64_t memoryLeft =
      MemoryBudget - std::min<std::uint64_t>(memoryBytes_, MemoryBudget);
  target_ = {name, TSpillBuffer(static_cast<std::size_t>(memoryLeft))};
  tooLarge_ = false;
}

void TSelectionCapture::Expect(std::uint64_t size) { target_.Data.Reserve(size); }

bool TSelectionCapture::Piece(std::span<const std::uint8_t> bytes) {
  Progressed();
  if (readBytes_ + target_.Data.Size() + bytes.size() > sizeLimit_) {
    tooLarge_ = true;  // the rest is not read: more would not fit the clipboard file
    return false;
  }
  if (!target_.Data.Append(bytes)) return false;
  if (progress_) progress_->Add(bytes.size());
  if (pieces_) pieces_(target_.Name, bytes);
  return true;
}

void TSelectionCapture::End(bool whole) {
  TSelectionTarget target = std::move(target_);
  target_ = {};
  if (!whole) {
    result_.LeftOut.push_back(tooLarge_             ? TooLargeName(target.Name)
                              : target.Data.Error() ? UnkeptName(target.Name, target.Data.Error())
                                                    : target.Name);
    return;
  }
  readBytes_ += target.Data.Size();
  if (!target.Data.Spilled()) memoryBytes_ += target.Data.Size();
  result_.Targets.push_back(std::move(target));
}

TSelectionRead TSelectionCapture::Finish() {
  TSelectionRead result = std::move(result_);
  result_ = {};
  if (result.Status == TSelectionStatus::Read && result.Targets.empty())
    result.Status =
        result.LeftOut.empty() ? TSelectionStatus::Empty : TSelectionStatus::Unavailable;
  return result;
}

}  // namespace kestrix
