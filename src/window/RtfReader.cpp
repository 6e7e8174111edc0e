#include "window/RtfReader.h"

#include <QColor>
#include <QImage>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "search/RtfTokenizer.h"
#include "window/DibDecoder.h"

namespace kestrix {

namespace {

// The formats of one group; the tokenizer keeps the rest (destination, hidden, font, code page).
struct TFormat {
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  int HalfPoints = 24;
  int Color = 0, Highlight = 0;
  Qt::Alignment Alignment = Qt::AlignLeft;
};

QColor ToQColor(const TRtfColor& color) { return QColor(color.Red, color.Green, color.Blue); }

class TDocumentBuilder final : public TRtfSink {
 public:
  TDocumentBuilder(QTextDocument& document, std::string_view rtf)
      : document_(document), cursor_(&document), tokenizer_(rtf, *this) {
    formats_.reserve(32);
    formats_.push_back(TFormat{});
  }

  // A final paragraph mark closes the last paragraph; it does not open an empty one.
  void Run() { tokenizer_.Run(); }

  void Text(std::string_view utf8) override {
    EmitPending();
    cursor_.insertText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), CharFormat());
  }

  void Break(TRtfBreak kind) override {
    switch (kind) {
      case TRtfBreak::Paragraph:
        ++pendingBlocks_;
        pendingTabs_ = 0;
        return;
      case TRtfBreak::Line: Text("\u2028"); return;
      case TRtfBreak::Tab: Text("\t"); return;
      case TRtfBreak::Cell: ++pendingTabs_; return;
      case TRtfBreak::Row:
        pendingTabs_ = 0;
        ++pendingBlocks_;
        return;
    }
  }

  void GroupOpened() override { formats_.push_back(formats_.back()); }
  void GroupClosed() override {
    if (formats_.size() > 1) formats_.pop_back();
  }

  void Format(std::string_view word, bool hasParam, int value) override {
    TFormat& f = formats_.back();
    const bool on = !hasParam || value != 0;
    if (word == "pard" || word == "ql") {
      f.Alignment = Qt::AlignLeft;
    } else if (word == "qr") {
      f.Alignment = Qt::AlignRight;
    } else if (word == "qc") {
      f.Alignment = Qt::AlignHCenter;
    } else if (word == "qj") {
      f.Alignment = Qt::AlignJustify;
    } else if (word == "plain") {
      const TFormat fresh;
      f.Bold = f.Italic = f.Underline = f.Strike = false;
      f.HalfPoints = fresh.HalfPoints;
      f.Color = f.Highlight = 0;
    } else if (word == "b") {
      f.Bold = on;
    } else if (word == "i") {
      f.Italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
               word == "uldash" || word == "ulwave" || word == "ulth") {
      f.Underline = on;
    } else if (word == "ulnone") {
      f.Underline = false;
    } else if (word == "strike" || word == "striked") {
      f.Strike = on;
    } else if (word == "fs") {
      if (value > 0) f.HalfPoints = std::min(value, 3276);
    } else if (word == "cf") {
      f.Color = value;
    } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
      f.Highlight = value;
    }
  }

  void Picture(const TRtfPicture& picture) override {
    QImage image;
    const QByteArray data =
        QByteArray::fromRawData(picture.Data.data(), qsizetype(picture.Data.size()));
    switch (picture.Kind) {
      case TRtfPictureKind::Png: image.loadFromData(data, "PNG"); break;
      case TRtfPictureKind::Jpeg: image.loadFromData(data, "JPEG"); break;
      case TRtfPictureKind::Dib:
        image = DibToBitmap(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(picture.Data.data()), picture.Data.size()));
        break;
      case TRtfPictureKind::None: break;
    }
    if (image.isNull()) return;
    // Display size: the goal size in twips (1/15 pixel at 96 dpi) or the picture's own, scaled.
    const auto extent = [](int goal, int own, int scale) {
      double pixels = goal > 0 ? goal / 15.0 : double(own);
      if (scale > 0) pixels = pixels * scale / 100.0;
      return std::clamp(pixels, 1.0, 20000.0);
    };
    const QString name = QStringLiteral("rtf-picture:%1").arg(++pictureCount_);
    document_.addResource(QTextDocument::ImageResource, QUrl(name), QVariant(image));
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(extent(picture.GoalWidth, image.width(), picture.ScaleX));
    format.setHeight(extent(picture.GoalHeight, image.height(), picture.ScaleY));
    EmitPending();
    cursor_.insertImage(format);
  }

 private:
  QTextCharFormat CharFormat() const {
    const TFormat& f = formats_.back();
    QTextCharFormat format;
    format.setFontWeight(f.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(f.Italic);
    format.setFontUnderline(f.Underline);
    format.setFontStrikeOut(f.Strike);
    format.setFontPointSize(f.HalfPoints / 2.0);
    const std::string_view font = tokenizer_.FontName();
    if (!font.empty())
      format.setFontFamilies(QStringList{QString::fromUtf8(font.data(), qsizetype(font.size()))});
    if (const auto color = tokenizer_.TableColor(f.Color)) format.setForeground(ToQColor(*color));
    if (const auto color = tokenizer_.TableColor(f.Highlight))
      format.setBackground(ToQColor(*color));
    return format;
  }

  // Paragraph marks and cell ends take effect only when something follows them.
  void EmitPending() {
    for (; pendingBlocks_ > 0; --pendingBlocks_) cursor_.insertBlock();
    QTextBlockFormat block = cursor_.blockFormat();
    if (block.alignment() != formats_.back().Alignment) {
      block.setAlignment(formats_.back().Alignment);
      cursor_.setBlockFormat(block);
    }
    if (pendingTabs_ > 0) {
      cursor_.insertText(QString(pendingTabs_, QLatin1Char('\t')), CharFormat());
      pendingTabs_ = 0;
    }
  }

  QTextDocument& document_;
  QTextCursor cursor_;
  TRtfTokenizer tokenizer_;
  std::vector<TFormat> formats_;
  int pendingBlocks_ = 0;
  int pendingTabs_ = 0;
  int pictureCount_ = 0;
};

}  // namespace

void LoadRtf(QTextDocument& document, std::string_view rtf) {
  document.clear();
  TDocumentBuilder builder(document, rtf);
  builder.Run();
}

}  // namespace kestrix
