#include "search/RtfText.h"

#include "search/ByteSource.h"
#include "search/RtfTokenizer.h"

namespace kestrix {

namespace {

class TVisibleText final : public TRtfSink {
 public:
  explicit TVisibleText(std::size_t inputSize) { text_.reserve(inputSize / 2); }

  void Text(std::string_view utf8) override { text_ += utf8; }
  void Break(TRtfBreak kind) override {
    text_ += kind == TRtfBreak::Tab || kind == TRtfBreak::Cell ? '\t' : '\n';
  }

  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

namespace {
class TStreamedText final : public TRtfSink {
 public:
  explicit TStreamedText(const TTextOut& out) : out_(out) {}
  void Text(std::string_view utf8) override { enough_ = out_(utf8) || enough_; }
  void Break(TRtfBreak kind) override {
    enough_ = out_(kind == TRtfBreak::Tab || kind == TRtfBreak::Cell ? "\t" : "\n") || enough_;
  }
  bool WantsPictures() const override { return false; }
  bool Enough() const override { return enough_; }

 private:
  const TTextOut& out_;
  bool enough_ = false;
};
}  // namespace

std::string RtfVisibleText(std::string_view rtf) {
  TVisibleText text(rtf.size());
  TRtfTokenizer(rtf, text).Run();
  return text.Take();
}

void ReadRtfText(TByteSource& source, const TTextOut& out) {
  TStreamedText text(out);
  TRtfTokenizer(source, text).Run();
}

}  // namespace kestrix
