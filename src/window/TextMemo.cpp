#include "window/TextMemo.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <vector>

namespace kestrix {

namespace {
// A paragraph that goes on from the one before it, without a line break between them.
constexpr int ContinuedLine = 1;

bool BreaksLine(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}
}  // namespace

TTextMemo::TTextMemo(QWidget* parent) : QPlainTextEdit(parent) {}

void TTextMemo::SetText(const QString& text) {
  // The document splits paragraphs at these same characters; each piece becomes one.
  QString pieces;
  pieces.reserve(text.size() + text.size() / MaxPieceLength + 1);
  std::vector<int> continued;  // paragraph numbers that continue the one before
  int paragraph = 0, lineLength = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (BreaksLine(c)) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      pieces += u'\n';
      ++paragraph;
      lineLength = 0;
      continue;
    }
    // Never between the two halves of a surrogate pair.
    if (lineLength >= MaxPieceLength && !c.isLowSurrogate()) {
      pieces += u'\n';
      continued.push_back(++paragraph);
      lineLength = 0;
    }
    pieces += c;
    ++lineLength;
  }
  setPlainText(pieces);
  for (int number : continued) document()->findBlockByNumber(number).setUserState(ContinuedLine);
}

QString TTextMemo::TextBetween(int start, int end) const {
  QString text;
  for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    const int from = std::max(start, block.position()) - block.position();
    const int to = std::min(end, block.position() + block.length() - 1) - block.position();
    if (block.position() > start && block.userState() != ContinuedLine) text += u'\n';
    if (to > from) text += block.text().mid(from, to - from);
  }
  return text;
}

QString TTextMemo::Text() const { return TextBetween(0, document()->characterCount() - 1); }

QMimeData* TTextMemo::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

}  // namespace kestrix
