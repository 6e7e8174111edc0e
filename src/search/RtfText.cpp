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
  explicit TStreamedText(const std::function<void(std::string_view)>& out) : out_(out) {}
  void Text(std::string_view utf8) override { out_(utf8); }
  void Break(TRtfBreak kind) override {
    out_(kind == TRtfBreak::Tab || kind == TRtfBreak::Cell ? "\t" : "\n");
  }
  bool WantsPictures() const override { return false; }

 private:
  const std::function<void(std::string_view)>& out_;
};
}  // namespace

std::string RtfVisibleText(std::string_view rtf) {
  TVisibleText text(rtf.size());
  TRtfTokenizer(rtf, text).Run();
  return text.Take();
}

void ReadRtfText(TByteSource& source, const std::function<void(std::string_view)>& out) {
  TStreamedText text(out);
  TRtfTokenizer(source, text).Run();
}

}  // namespace kestrix
