#pragma once
// The viewer's text page: read-only plain text whose very long lines are laid out in pieces, so
// that a clipboard of one line of megabytes shows at once. Copying gives the text as it is. A text
// of many megabytes goes in a piece at a time between the event loop's other work, so that the
// window shows its first page at once and never stops answering while the rest goes in.
#include <QPlainTextEdit>
#include <QTimer>
#include <vector>

namespace kestrix {

class TTextMemo : public QPlainTextEdit {
 public:
  // Longest piece of a line that is laid out as one paragraph.
  static constexpr int MaxPieceLength = 2000;
  // How many characters go into the page in one step of the event loop.
  static constexpr qsizetype FillStep = 1 << 18;

  explicit TTextMemo(QWidget* parent = nullptr);

  // Shows `text` in place of what was shown (an empty text clears the page).
  void SetText(const QString& text);
  // The whole text, long lines joined again; what has not gone in yet goes in first.
  QString Text() const;
  // Whether part of the text is still waiting to go in.
  bool Filling() const { return filled_ < pieces_.size(); }

 protected:
  QMimeData* createMimeDataFromSelection() const override;

 private:
  QString TextBetween(int start, int end) const;
  // Puts the next step of the text into the page: up to FillStep characters, or all of it.
  void FillMore(qsizetype most);
  void FillAll() const;

  QString pieces_;              // the text, long lines broken into pieces
  qsizetype filled_ = 0;        // how much of it is in the page
  std::vector<int> continued_;  // paragraph numbers that continue the one before, in order
  std::size_t marked_ = 0;      // how many of them are marked in the page
  QTimer fillTimer_;
};

}  // namespace kestrix
