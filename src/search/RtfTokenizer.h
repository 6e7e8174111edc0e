#pragma once
// The one reader of Rich Text's syntax: groups, control words and symbols, destinations, hidden
// text, the document's and the fonts' code pages ("\ansicpg", "\fcharset", "\cpg"), "\'hh"
// bytes and "\uN" characters with their "\ucN" fallbacks. What it reads goes to a sink: the
// search keeps the text, the viewer builds a document from the text and the formats.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

enum class TRtfBreak { Paragraph, Line, Tab, Cell, Row };

struct TRtfColor {
  int Red = 0, Green = 0, Blue = 0;
};

enum class TRtfPictureKind { None, Png, Jpeg, Dib };

struct TRtfPicture {
  TRtfPictureKind Kind = TRtfPictureKind::None;
  std::string Data;
  int GoalWidth = 0, GoalHeight = 0;  // twips
  int ScaleX = 100, ScaleY = 100;     // percent
};

class TRtfSink {
 public:
  virtual ~TRtfSink() = default;
  // Shown text as UTF-8, in runs: a run ends before every control word but "\u" and "\uc", and
  // at every brace, so the formats in force stay the same throughout a run.
  virtual void Text(std::string_view utf8) = 0;
  // A paragraph, line, tab, cell or row end of the shown text.
  virtual void Break(TRtfBreak) {}
  // A group of the document's text opens or closes (formats are kept per group).
  virtual void GroupOpened() {}
  virtual void GroupClosed() {}
  // A control word of the document's text that is neither text nor a destination: character
  // and paragraph formats ("\b", "\fs24", "\pard" ...). The tokenizer has applied its own part
  // ("\f", "\plain", "\v") before.
  virtual void Format(std::string_view /*word*/, bool /*hasParam*/, int /*value*/) {}
  // A picture of the document's text, at the end of its group.
  virtual void Picture(const TRtfPicture&) {}
  // A sink that takes no pictures spares the tokenizer keeping their bytes.
  virtual bool WantsPictures() const { return true; }
  // True once the sink wants no more text: the tokenizer stops.
  virtual bool Enough() const { return false; }
};

class TByteSource;

class TRtfTokenizer {
 public:
  TRtfTokenizer(std::string_view rtf, TRtfSink& sink);
  // Reads from `source` a piece at a time, holding a bounded part of the input: long runs of
  // text come to the sink in several calls.
  TRtfTokenizer(TByteSource& source, TRtfSink& sink);
  ~TRtfTokenizer();
  TRtfTokenizer(const TRtfTokenizer&) = delete;
  TRtfTokenizer& operator=(const TRtfTokenizer&) = delete;

  // Reads the input to its end, or to the end of the document's group. Any input is read
  // without failing: malformed control words, unbalanced braces, truncated escapes and
  // oversized numbers are tolerated, and groups nested deeper than an internal limit skipped.
  void Run();

  // While the sink is called: the name of the font in force (UTF-8, empty when the font table
  // names none), and the colour table's entry (none for 0, the automatic colour, or a gap).
  std::string_view FontName() const;
  std::optional<TRtfColor> TableColor(int index) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace kestrix
