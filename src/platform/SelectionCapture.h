#pragma once
// The rules every reader of the desktop clipboard follows, whatever carries the types (the X11
// selection, the Wayland data-control protocols); the reader itself only moves the bytes.
// - One deadline for the whole capture, which every answer and every piece from the owner moves
//   on: silent owners cost one timeout in all, not one per type, and once it has passed the
//   types not read yet are left out without being asked for, and named as not read.
// - A size limit for all types together (ClipboardSizeLimit): a type that would pass it is left
//   out and named as too large, and the capture goes on with the rest.
// - Each type's bytes are gathered in a TSpillBuffer: the capture keeps a few tens of megabytes
//   in memory in all, and whatever comes past that goes to a temporary file as it arrives.
// - A type cut short (failed, silent, too large, its bytes not kept) is left out and named, never
//   kept in part; one too large or whose bytes could not be kept, with why.
// Plain C++; one capture on one thread.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/Clipboard.h"
#include "platform/SelectionRead.h"

namespace kestrix {

class TSelectionCapture {
 public:
  using Clock = std::chrono::steady_clock;
  // What Expect is told when the owner names no size.
  static constexpr std::uint64_t UnknownSize = UINT64_MAX;
  // How many bytes of all types together stay in memory; past that a type goes to a file.
  // Ordinary contents (text, a page of HTML, a screenshot) stay within it and are never written
  // twice; a larger type is rare enough that the time to write it to disk does not matter, and
  // the memory a capture takes stays well below what the machine can spare.
  static constexpr std::size_t MemoryBudget = 64u << 20;

  // The deadline starts now.
  TSelectionCapture(TClipboardProgress* progress, const TPieceSink& pieces);

  // Something came from the owner: the deadline moves on.
  void Progressed() { lastProgress_ = Clock::now(); }
  Clock::time_point Deadline() const;
  bool TimedOut() const { return Clock::now() >= Deadline(); }
  // The capture was told to stop (the window goes, say): its waits end at once.
  bool Stopped() const;
  // How long a wait may run before it looks at Stopped again.
  static constexpr auto StopCheckInterval = std::chrono::milliseconds(100);

  // The owner said it offers types: the status is Read from now on.
  void Listed() { result_.Status = TSelectionStatus::Read; }
  // Starts reading a type.
  void Begin(const std::string& name);
  // The owner names (a lower bound of) the type's size; room is made for it.
  void Expect(std::uint64_t size);
  // A piece of the type being read; false when the type cannot go on (it would pass the size
  // limit, or its bytes cannot be kept). Moves the deadline on, and shows the piece to the
  // progress and to the piece sink.
  bool Piece(std::span<const std::uint8_t> bytes);
  // The type being read ends: whole, it is kept; else it is left out and named.
  void End(bool whole);
  // A chosen type left out without being asked for (the time was up, the owner changed).
  void Skip(const std::string& name) { result_.LeftOut.push_back(NotReadName(name)); }

  // What was read. Types were offered and none could be read: the clipboard cannot be read,
  // which is not empty.
  TSelectionRead Finish();

 private:
  TClipboardProgress* progress_;
  const TPieceSink& pieces_;
  Clock::duration timeout_;
  Clock::time_point lastProgress_;
  std::uint64_t sizeLimit_;
  std::uint64_t readBytes_ = 0;    // of the types read whole so far
  std::uint64_t memoryBytes_ = 0;  // of those, what they hold in memory
  TSelectionTarget target_;        // the type being read
  bool tooLarge_ = false;          // it would pass the size limit
  TSelectionRead result_;
};

}  // namespace kestrix
