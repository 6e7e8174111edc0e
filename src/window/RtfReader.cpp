#include "window/RtfReader.h"

#include <QColor>
#include <QImage>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "window/DibDecoder.h"

namespace kestrix {

namespace {

// Deeper groups are skipped: the state stack stays small whatever the input.
constexpr std::size_t MaxDepth = 200;
constexpr std::size_t MaxWordLength = 32;
constexpr int DefaultCodePage = 1252;

enum class TDest { Text, Skip, FontTable, ColorTable, Picture };

struct TState {
  TDest Dest = TDest::Text;
  bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
  int HalfPoints = 24;
  int Font = -1;  // -1: the document's default font
  int Color = 0, Highlight = 0;
  int UnicodeSkip = 1;
  Qt::Alignment Alignment = Qt::AlignLeft;
};

struct TFont {
  QString Name;
  int CodePage = 0;  // 0: the document's code page
};

enum class TPictureKind { None, Png, Jpeg, Dib };

struct TPicture {
  TPictureKind Kind = TPictureKind::None;
  QByteArray Data;
  int HighNibble = -1;
  int GoalWidth = 0, GoalHeight = 0;  // twips
  int ScaleX = 100, ScaleY = 100;     // percent
};

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;  // ANSI, default and symbol charsets follow the document
  }
}

QByteArray EncodingName(int codePage) {
  if ((codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 949)
    return "windows-" + QByteArray::number(codePage);
  switch (codePage) {
    case 437:
    case 737:
    case 775:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 864:
    case 865:
    case 866:
    case 869: return "IBM" + QByteArray::number(codePage);
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 20866: return "KOI8-R";
    case 65001: return "UTF-8";
    default: return {};
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TRtfReader {
 public:
  TRtfReader(QTextDocument& document, std::string_view input)
      : document_(document), in_(input), cursor_(&document) {
    states_.reserve(32);
    states_.push_back(TState{});
    const std::size_t first = in_.find_first_not_of(" \t\r\n");
    inDocumentGroup_ = first != std::string_view::npos && in_[first] == '{';
  }

  void Run() {
    while (pos_ < in_.size() && !finished_) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        CloseGroup();
      } else if (c == '\\') {
        ++pos_;
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '\0') {
        break;
      } else {
        ++pos_;
        if (TakeSkippedCharacter()) continue;
        TextByte(static_cast<unsigned char>(c));
      }
    }
    FlushRun();
    // A final paragraph mark closes the last paragraph; it does not open an empty one.
  }

 private:
  TState& State() { return states_.back(); }
  bool Skipping() { return overflowDepth_ > 0 || State().Dest == TDest::Skip; }

  // After \uN, the next ucN characters are the fallback for readers without Unicode.
  bool TakeSkippedCharacter() {
    if (unicodeFallback_ <= 0) return false;
    --unicodeFallback_;
    return true;
  }

  void OpenGroup() {
    FlushRun();
    unicodeFallback_ = 0;
    if (overflowDepth_ > 0 || states_.size() >= MaxDepth) {
      ++overflowDepth_;
      return;
    }
    states_.push_back(State());
    starPending_ = false;
  }

  void CloseGroup() {
    FlushRun();
    unicodeFallback_ = 0;
    starPending_ = false;
    if (overflowDepth_ > 0) {
      --overflowDepth_;
      return;
    }
    if (states_.size() <= 1) return;  // a stray closing brace
    const TDest closed = State().Dest;
    states_.pop_back();
    if (closed == TDest::Picture && State().Dest != TDest::Picture) FinishPicture();
    if (closed == TDest::FontTable && State().Dest != TDest::FontTable) EndFontName();
    if (states_.size() == 1 && inDocumentGroup_) finished_ = true;  // the document's group ended
  }

  void ReadControl() {
    if (pos_ >= in_.size()) return;  // a lone backslash at the end
    const char c = in_[pos_];
    if (IsLetter(c)) {
      std::string word;
      while (pos_ < in_.size() && IsLetter(in_[pos_])) {
        if (word.size() < MaxWordLength) word += in_[pos_];
        ++pos_;
      }
      bool hasParam = false;
      bool negative = false;
      std::int64_t value = 0;
      if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
          IsDigit(in_[pos_ + 1])) {
        negative = true;
        ++pos_;
      }
      while (pos_ < in_.size() && IsDigit(in_[pos_])) {
        hasParam = true;
        if (value < 10'000'000'000) value = value * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      value = std::clamp<std::int64_t>(negative ? -value : value, -2147483647, 2147483647);
      ControlWord(word, hasParam, int(value));
      return;
    }
    ++pos_;
    if (c == '\'') {
      int byte = -1;  // a truncated escape keeps its one hex digit out of the text
      if (pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
        if (pos_ + 1 < in_.size() && HexValue(in_[pos_ + 1]) >= 0) {
          byte = HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]);
          ++pos_;
        }
        ++pos_;
      }
      if (TakeSkippedCharacter() || byte < 0) return;
      if (State().Dest == TDest::Text && overflowDepth_ == 0) {
        if (!State().Hidden) runBytes_.append(char(byte));
      } else if (State().Dest == TDest::FontTable && overflowDepth_ == 0) {
        fontName_.append(char(byte));
      }
      return;
    }
    if (c == '\r' || c == '\n') {
      ControlWord("par", false, 0);
      return;
    }
    if (TakeSkippedCharacter()) return;
    switch (c) {
      case '*': starPending_ = true; return;
      case '\\':
      case '{':
      case '}': TextByte(static_cast<unsigned char>(c)); return;
      case '~': AppendText(QString(QChar(0x00A0))); return;
      case '_': AppendText(QString(QChar(0x2011))); return;
      case '\t': AppendText(QStringLiteral("\t")); return;
      default: return;  // \- (optional hyphen), \: and unknown symbols show nothing
    }
  }

  void ControlWord(const std::string& word, bool hasParam, int value) {
    if (word == "bin") {
      SkipBinary(hasParam ? value : 0);
      return;
    }
    if (word != "u" && word != "uc") {
      FlushRun();
      if (TakeSkippedCharacter()) return;
    }
    if (Skipping()) return;
    TState& s = State();
    const bool star = starPending_;
    starPending_ = false;
    if (star && word != "shppict") {
      s.Dest = TDest::Skip;
      return;
    }
    const bool on = !hasParam || value != 0;

    switch (s.Dest) {
      case TDest::FontTable: FontTableWord(word, hasParam, value); return;
      case TDest::ColorTable: ColorTableWord(word, value); return;
      case TDest::Picture: PictureWord(word, value); return;
      default: break;
    }

    if (word == "u") {
      int code = value < 0 ? value + 65536 : value;
      if (code >= 0 && code <= 0xFFFF && !s.Hidden) AppendText(QString(QChar(char16_t(code))));
      unicodeFallback_ = s.UnicodeSkip;
    } else if (word == "uc") {
      s.UnicodeSkip = std::clamp(value, 0, 64);
    } else if (word == "par" || word == "sect" || word == "page") {
      ++pendingBlocks_;
      pendingTabs_ = 0;
    } else if (word == "line") {
      AppendText(QString(QChar::LineSeparator));
    } else if (word == "tab") {
      AppendText(QStringLiteral("\t"));
    } else if (word == "cell" || word == "nestcell") {
      ++pendingTabs_;
    } else if (word == "row" || word == "nestrow") {
      pendingTabs_ = 0;
      ++pendingBlocks_;
    } else if (word == "pard") {
      s.Alignment = Qt::AlignLeft;
    } else if (word == "ql") {
      s.Alignment = Qt::AlignLeft;
    } else if (word == "qr") {
      s.Alignment = Qt::AlignRight;
    } else if (word == "qc") {
      s.Alignment = Qt::AlignHCenter;
    } else if (word == "qj") {
      s.Alignment = Qt::AlignJustify;
    } else if (word == "plain") {
      const TState fresh;
      s.Bold = s.Italic = s.Underline = s.Strike = s.Hidden = false;
      s.HalfPoints = fresh.HalfPoints;
      s.Font = -1;
      s.Color = s.Highlight = 0;
    } else if (word == "b") {
      s.Bold = on;
    } else if (word == "i") {
      s.Italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
               word == "uldash" || word == "ulwave" || word == "ulth") {
      s.Underline = on;
    } else if (word == "ulnone") {
      s.Underline = false;
    } else if (word == "strike" || word == "striked") {
      s.Strike = on;
    } else if (word == "v") {
      s.Hidden = on;
    } else if (word == "fs") {
      if (value > 0) s.HalfPoints = std::min(value, 3276);
    } else if (word == "f") {
      s.Font = value;
    } else if (word == "cf") {
      s.Color = value;
    } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
      s.Highlight = value;
    } else if (word == "deff") {
      defaultFont_ = value;
    } else if (word == "ansi") {
      codePage_ = DefaultCodePage;
    } else if (word == "mac") {
      codePage_ = 10000;
    } else if (word == "pc") {
      codePage_ = 437;
    } else if (word == "pca") {
      codePage_ = 850;
    } else if (word == "ansicpg") {
      codePage_ = value;
    } else if (word == "emdash") {
      AppendText(QString(QChar(0x2014)));
    } else if (word == "endash") {
      AppendText(QString(QChar(0x2013)));
    } else if (word == "bullet") {
      AppendText(QString(QChar(0x2022)));
    } else if (word == "lquote") {
      AppendText(QString(QChar(0x2018)));
    } else if (word == "rquote") {
      AppendText(QString(QChar(0x2019)));
    } else if (word == "ldblquote") {
      AppendText(QString(QChar(0x201C)));
    } else if (word == "rdblquote") {
      AppendText(QString(QChar(0x201D)));
    } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
      AppendText(QStringLiteral(" "));
    } else if (word == "fonttbl") {
      s.Dest = TDest::FontTable;
      fontIndex_ = -1;
      fontName_.clear();
    } else if (word == "colortbl") {
      s.Dest = TDest::ColorTable;
      colors_.clear();
      red_ = green_ = blue_ = -1;
    } else if (word == "pict") {
      s.Dest = TDest::Picture;
      picture_ = TPicture{};
    } else if (IsSkippedDestination(word)) {
      s.Dest = TDest::Skip;
    }
  }

  static bool IsSkippedDestination(const std::string& word) {
    static constexpr std::string_view Skipped[] = {
        "stylesheet", "info",         "header",     "headerl",
        "headerr",    "headerf",      "footer",     "footerl",
        "footerr",    "footerf",      "footnote",   "annotation",
        "atnid",      "atnauthor",    "fldinst",    "objdata",
        "objclass",   "objname",      "themedata",  "colorschememapping",
        "datastore",  "latentstyles", "listtable",  "listoverridetable",
        "rsidtbl",    "xmlnstbl",     "generator",  "filetbl",
        "revtbl",     "pgdsctbl",     "nonshppict", "private",
        "comment",    "author",       "operator",   "title",
        "subject",    "keywords",     "doccomm",    "txe",
        "bkmkstart",  "bkmkend",      "template",   "pntxtb"};
    return std::find(std::begin(Skipped), std::end(Skipped), word) != std::end(Skipped);
  }

  void FontTableWord(const std::string& word, bool hasParam, int value) {
    if (word == "f" && hasParam) {
      EndFontName();
      fontIndex_ = value;
      fontName_.clear();
    } else if (word == "fcharset") {
      if (fontIndex_ >= 0) fonts_[fontIndex_].CodePage = CodePageOfCharset(value);
    } else if (word == "cpg") {
      if (fontIndex_ >= 0) fonts_[fontIndex_].CodePage = value;
    }
  }

  void EndFontName() {
    if (fontIndex_ >= 0 && !fontName_.isEmpty()) {
      TFont& font = fonts_[fontIndex_];
      font.Name =
          QString(Decoder(font.CodePage ? font.CodePage : codePage_).decode(fontName_)).trimmed();
    }
    fontName_.clear();
  }

  void ColorTableWord(const std::string& word, int value) {
    const int component = std::clamp(value, 0, 255);
    if (word == "red")
      red_ = component;
    else if (word == "green")
      green_ = component;
    else if (word == "blue")
      blue_ = component;
  }

  void PictureWord(const std::string& word, int value) {
    if (word == "pngblip")
      picture_.Kind = TPictureKind::Png;
    else if (word == "jpegblip")
      picture_.Kind = TPictureKind::Jpeg;
    else if (word == "dibitmap")
      picture_.Kind = TPictureKind::Dib;
    else if (word == "picwgoal")
      picture_.GoalWidth = value;
    else if (word == "pichgoal")
      picture_.GoalHeight = value;
    else if (word == "picscalex")
      picture_.ScaleX = value;
    else if (word == "picscaley")
      picture_.ScaleY = value;
    else if (word == "wmetafile" || word == "emfblip" || word == "macpict" || word == "wbitmap")
      picture_.Kind = TPictureKind::None;  // not drawable here
  }

  void SkipBinary(int count) {
    FlushRun();
    const std::size_t n =
        std::min<std::size_t>(count > 0 ? std::size_t(count) : 0, in_.size() - pos_);
    if (!Skipping() && State().Dest == TDest::Picture)
      picture_.Data.append(in_.data() + pos_, qsizetype(n));
    pos_ += n;
  }

  void TextByte(unsigned char c) {
    if (overflowDepth_ > 0) return;
    switch (State().Dest) {
      case TDest::Text:
        if (!State().Hidden) runBytes_.append(char(c));
        return;
      case TDest::FontTable:
        if (c == ';')
          EndFontName();
        else
          fontName_.append(char(c));
        return;
      case TDest::ColorTable:
        if (c == ';') {
          colors_.push_back(red_ < 0 && green_ < 0 && blue_ < 0
                                ? std::nullopt
                                : std::optional<QColor>(QColor(
                                      std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0))));
          red_ = green_ = blue_ = -1;
        }
        return;
      case TDest::Picture: {
        const int nibble = HexValue(char(c));
        if (nibble < 0) return;
        if (picture_.HighNibble < 0) {
          picture_.HighNibble = nibble;
        } else {
          picture_.Data.append(char(picture_.HighNibble * 16 + nibble));
          picture_.HighNibble = -1;
        }
        return;
      }
      case TDest::Skip: return;
    }
  }

  QStringDecoder& Decoder(int codePage) {
    auto found = decoders_.find(codePage);
    if (found != decoders_.end()) return found->second;
    QStringDecoder decoder;
    const QByteArray name = EncodingName(codePage);
    if (!name.isEmpty())
      decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
      decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::Latin1);
    return decoders_.emplace(codePage, std::move(decoder)).first->second;
  }

  int TextCodePage() {
    const int font = State().Font >= 0 ? State().Font : defaultFont_;
    const auto found = fonts_.find(font);
    if (found != fonts_.end() && found->second.CodePage) return found->second.CodePage;
    return codePage_;
  }

  void DecodeBytes() {
    if (runBytes_.isEmpty()) return;
    run_ += QString(Decoder(TextCodePage()).decode(runBytes_));
    runBytes_.clear();
  }

  void AppendText(const QString& text) {
    if (Skipping() || State().Dest != TDest::Text) return;
    DecodeBytes();
    run_ += text;
  }

  std::optional<QColor> TableColor(int index) const {
    if (index <= 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
    return colors_[std::size_t(index)];
  }

  QTextCharFormat CharFormat() {
    const TState& s = State();
    QTextCharFormat format;
    format.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.Italic);
    format.setFontUnderline(s.Underline);
    format.setFontStrikeOut(s.Strike);
    format.setFontPointSize(s.HalfPoints / 2.0);
    const auto font = fonts_.find(s.Font >= 0 ? s.Font : defaultFont_);
    if (font != fonts_.end() && !font->second.Name.isEmpty())
      format.setFontFamilies(QStringList{font->second.Name});
    if (const auto color = TableColor(s.Color)) format.setForeground(*color);
    if (const auto color = TableColor(s.Highlight)) format.setBackground(*color);
    return format;
  }

  // Paragraph marks and cell ends take effect only when something follows them.
  void EmitPending() {
    for (; pendingBlocks_ > 0; --pendingBlocks_) cursor_.insertBlock();
    QTextBlockFormat block = cursor_.blockFormat();
    if (block.alignment() != State().Alignment) {
      block.setAlignment(State().Alignment);
      cursor_.setBlockFormat(block);
    }
    if (pendingTabs_ > 0) {
      cursor_.insertText(QString(pendingTabs_, QLatin1Char('\t')), CharFormat());
      pendingTabs_ = 0;
    }
  }

  void FlushRun() {
    if (overflowDepth_ == 0 && State().Dest == TDest::Text) DecodeBytes();
    runBytes_.clear();
    if (run_.isEmpty()) return;
    EmitPending();
    cursor_.insertText(run_, CharFormat());
    run_.clear();
  }

  void FinishPicture() {
    QImage image;
    const auto bytes = std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(picture_.Data.constData()),
        std::size_t(picture_.Data.size()));
    switch (picture_.Kind) {
      case TPictureKind::Png: image.loadFromData(picture_.Data, "PNG"); break;
      case TPictureKind::Jpeg: image.loadFromData(picture_.Data, "JPEG"); break;
      case TPictureKind::Dib: image = DibToBitmap(bytes); break;
      case TPictureKind::None: break;
    }
    const TPicture picture = std::exchange(picture_, TPicture{});
    if (image.isNull() || Skipping() || State().Dest != TDest::Text) return;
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

  QTextDocument& document_;
  std::string_view in_;
  std::size_t pos_ = 0;
  QTextCursor cursor_;
  std::vector<TState> states_;
  std::size_t overflowDepth_ = 0;
  bool finished_ = false;
  bool inDocumentGroup_ = false;  // text after the first group's end is not part of it
  bool starPending_ = false;
  int unicodeFallback_ = 0;
  int pendingBlocks_ = 0;
  int pendingTabs_ = 0;

  int codePage_ = DefaultCodePage;
  int defaultFont_ = 0;
  std::map<int, TFont> fonts_;
  int fontIndex_ = -1;
  QByteArray fontName_;
  std::vector<std::optional<QColor>> colors_;
  int red_ = -1, green_ = -1, blue_ = -1;
  TPicture picture_;
  int pictureCount_ = 0;

  QByteArray runBytes_;
  QString run_;
  std::map<int, QStringDecoder> decoders_;
};

}  // namespace

void LoadRtf(QTextDocument& document, std::string_view rtf) {
  document.clear();
  TRtfReader reader(document, rtf);
  reader.Run();
}

}  // namespace kestrix
