#pragma once
// Reads the X11 CLIPBOARD selection over a connection of its own, target by target. Each request
// gets a property of its own and its answer is matched to it, so a late answer to an earlier
// request is never taken for the answer to a later one. Large targets arrive by INCR. A target
// that fails, is refused or stays silent past its deadline is left out and named, never stored
// empty. Safe to use on any one thread at a time; it touches no Qt object.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <chrono>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/SelectionRead.h"

struct xcb_connection_t;

namespace kestrix {

class TX11SelectionReader {
 public:
  // Connects to the display named by DISPLAY.
  TX11SelectionReader();
  ~TX11SelectionReader();
  TX11SelectionReader(const TX11SelectionReader&) = delete;
  TX11SelectionReader& operator=(const TX11SelectionReader&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  TSelectionRead Read(const TTargetChooser& choose, TClipboardProgress* progress = nullptr,
                      const TPieceSink& pieces = {});

  // Seconds a target may stay silent: KESTRIX_CLIPBOARD_TIMEOUT, else 30.
  static double TimeoutSeconds();

 private:
  struct TAnswer;
  std::uint32_t Atom(const std::string& name);
  std::uint32_t ServerTime();
  // Asks for one target into a fresh property; false when refused, failed or silent.
  bool Convert(std::uint32_t target, std::vector<std::uint8_t>& data, TClipboardProgress* progress);
  bool ReadIncrementally(std::uint32_t property, std::vector<std::uint8_t>& data,
                         TClipboardProgress* progress);
  bool OwnerGone() const;
  // When the capture gives up: one timeout after anything last came from the owner.
  std::chrono::steady_clock::time_point ProgressDeadline() const;

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t window_ = 0;
  std::uint32_t owner_ = 0;
  std::uint32_t time_ = 0;
  std::uint32_t clipboard_ = 0, targets_ = 0, incr_ = 0;
  // The target being read and who sees its pieces, while Read runs.
  const std::string* reading_ = nullptr;
  const TPieceSink* pieces_ = nullptr;
  // The whole capture has one deadline, which each answer and each piece moves on: silent
  // owners cost one timeout in all, not one per type.
  std::chrono::steady_clock::time_point lastProgress_{};
  std::uint64_t readBytes_ = 0;  // of the types read whole so far
  std::uint64_t sizeLimit_ = 0;
  bool tooLarge_ = false;  // the type being read would pass the size limit
  void Received(std::vector<std::uint8_t>& data, const void* reply, int length);
};

}  // namespace kestrix
