#pragma once
// Bytes that come in pieces (a block read from its file a piece at a time), for the readers of
// HTML and RTF text, so that a block of any size is read with bounded memory.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // The next bytes; empty at the end. Valid until the next call.
  virtual std::string_view Next() = 0;
};

// Where a reader gives its text, in pieces; true when no more is wanted (the reader stops).
using TTextOut = std::function<bool(std::string_view)>;

// All the bytes at once.
class TWholeSource final : public TByteSource {
 public:
  explicit TWholeSource(std::string_view bytes) : bytes_(bytes) {}
  std::string_view Next() override { return std::exchange(bytes_, std::string_view()); }

 private:
  std::string_view bytes_;
};

// Checks that a text given in pieces is UTF-8, a sequence split between pieces included.
class TUtf8Check {
 public:
  bool Add(std::string_view piece);
  // The text has ended: false when it ends inside a sequence.
  bool Finish() const { return carry_.empty(); }

 private:
  std::string carry_;
};

}  // namespace kestrix
