#pragma once
// Reads the X11 CLIPBOARD selection over a connection of its own, target by target. Each request
// gets a property of its own and its answer is matched to it, so a late answer to an earlier
// request is never taken for the answer to a later one. Large targets arrive by INCR. The rules
// of a capture (one deadline, the size limit, large targets kept on disk) are TSelectionCapture's:
// a target that fails, is refused, stays silent past the deadline or would pass the limit is left
// out and named, never stored empty or cut. Safe to use on any one thread at a time; it touches no
// Qt object.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/SelectionCapture.h"
#include "platform/linux/XcbConnection.h"

namespace kestrix {

class TX11SelectionReader {
 public:
  // Connects to the display named by DISPLAY.
  TX11SelectionReader();
  ~TX11SelectionReader();
  TX11SelectionReader(const TX11SelectionReader&) = delete;
  TX11SelectionReader& operator=(const TX11SelectionReader&) = delete;

  bool Connected() const { return connection_.Connected(); }
  TSelectionRead Read(const TTargetChooser& choose, TClipboardProgress* progress = nullptr,
                      const TPieceSink& pieces = {});

 private:
  struct TAnswer;
  // Where the bytes of an answer go: told the size the owner names (UnknownSize when it names
  // none), then handed each piece; a piece refused ends the transfer as failed.
  struct TTaker {
    std::function<void(std::uint64_t size)> Expect;
    std::function<bool(std::span<const std::uint8_t> piece)> Piece;
  };
  std::uint32_t Atom(const std::string& name);
  std::uint32_t ServerTime();
  // Asks for one target into a fresh property; false when refused, failed, silent past the
  // capture's deadline, or a piece was refused.
  bool Convert(std::uint32_t target, const TTaker& take);
  bool ReadIncrementally(std::uint32_t property, const TTaker& take);
  bool OwnerGone() const;

  TXcbConnection connection_;
  std::uint32_t window_ = 0;
  std::uint32_t owner_ = 0;
  std::uint32_t time_ = 0;
  std::uint32_t clipboard_ = 0, targets_ = 0, incr_ = 0;
  TSelectionCapture* capture_ = nullptr;  // while Read runs
};

}  // namespace kestrix
