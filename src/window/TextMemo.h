#pragma once
// The viewer's text page: read-only plain text whose very long lines are laid out in pieces, so
// that a clipboard of one line of megabytes shows at once. Copying gives the text as it is.
#include <QPlainTextEdit>

namespace kestrix {

class TTextMemo : public QPlainTextEdit {
 public:
  // Longest piece of a line that is laid out as one paragraph.
  static constexpr int MaxPieceLength = 2000;

  explicit TTextMemo(QWidget* parent = nullptr);

  void SetText(const QString& text);
  // The whole text, long lines joined again.
  QString Text() const;

 protected:
  QMimeData* createMimeDataFromSelection() const override;

 private:
  QString TextBetween(int start, int end) const;
};

}  // namespace kestrix
