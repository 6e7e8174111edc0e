#pragma once
// What a reading of the desktop clipboard by type gives, whoever carries it (the X11 selection,
// the Wayland data-control protocols): the types read, in their owner's order, and the ones left
// out. Plain C++.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/SpillBuffer.h"

namespace kestrix {

struct TSelectionTarget {
  std::string Name;  // the type's name, e.g. "text/plain;charset=utf-8"
  // In memory with room for one byte more, so that a text can take its terminating zero in place;
  // in a temporary file when large.
  TSpillBuffer Data;
};

enum class TSelectionStatus {
  Read,         // the owner listed its types; Targets holds what could be read
  Empty,        // nobody owns the clipboard, or it offers no type
  Unavailable,  // no display, or the owner did not list its types in time
};

struct TSelectionRead {
  TSelectionStatus Status = TSelectionStatus::Unavailable;
  std::vector<TSelectionTarget> Targets;  // in the owner's order
  // Types chosen but not read: failed or silent by name, the others as TooLargeName and
  // NotReadName say.
  std::vector<std::string> LeftOut;
};

// Chooses, from the types offered, the ones worth reading (in the order to read them).
using TTargetChooser = std::function<std::vector<std::string>(const std::vector<std::string>&)>;
// Sees each piece of a type as it arrives, in order, so that work on it can start while the
// owner sends the next piece. A type that then fails is left out all the same.
using TPieceSink =
    std::function<void(const std::string& target, std::span<const std::uint8_t> piece)>;

// Seconds a capture may go without anything from the owner before it gives up:
// KESTRIX_CLIPBOARD_TIMEOUT, else 30.
double ClipboardTimeoutSeconds();

// The most bytes a capture reads in all: a clipboard file states its sizes in 32 bits and may not
// pass 0x7FFFFFFF bytes, header and block heads included. KESTRIX_CLIPBOARD_LIMIT (bytes) sets a
// smaller one.
std::uint64_t ClipboardSizeLimit();

// How a type is named among those left out when it would pass that limit.
std::string TooLargeName(const std::string& type);
// How a type is named among those left out when its bytes could not be kept (`error`, an errno:
// a full TMPDIR, say): "text/plain (No space left on device)".
std::string UnkeptName(const std::string& type, int error);
// How a type is named among those left out when it was never asked for (the capture's time was
// up, or the owner had changed): its owner may well have had it, unlike a type that failed.
std::string NotReadName(const std::string& type);

}  // namespace kestrix
