#include "window/TextMemo.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <vector>

namespace kestrix {

namespace {
// A paragraph that goes on from the one before it, without a line break between them.
constexpr int ContinuedLine = 1;

bool BreaksLine(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
         c == QChar(0xFDD1);
}
}  // namespace

TTextMemo::TTextMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // The text goes in by steps; none of them is an edit to be undone.
  document()->setUndoRedoEnabled(false);
  fillTimer_.setInterval(0);
  connect(&fillTimer_, &QTimer::timeout, this, [this] { FillMore(FillStep); });
}

void TTextMemo::SetText(const QString& text) {
  fillTimer_.stop();
  // The document splits paragraphs at these same characters; each piece becomes one. Lines are
  // copied a run at a time: a text of megabytes is built in a few milliseconds.
  QString pieces;
  pieces.reserve(text.size() + text.size() / MaxPieceLength + 1);
  std::vector<int> continued;  // paragraph numbers that continue the one before
  int paragraph = 0;
  const QChar* chars = text.constData();
  const qsizetype size = text.size();
  for (qsizetype start = 0; start < size;) {
    qsizetype end = start;
    while (end < size && !BreaksLine(chars[end])) ++end;
    for (qsizetype from = start; end - from > MaxPieceLength;) {
      qsizetype cut = from + MaxPieceLength;
      if (chars[cut].isLowSurrogate()) ++cut;  // never between the two halves of a surrogate pair
      if (cut >= end) break;
      pieces.append(chars + from, cut - from);
      pieces += u'\n';
      continued.push_back(++paragraph);
      start = from = cut;
    }
    pieces.append(chars + start, end - start);
    if (end == size) break;
    pieces += u'\n';
    ++paragraph;
    start = end + (chars[end] == u'\r' && end + 1 < size && chars[end + 1] == u'\n' ? 2 : 1);
  }
  pieces_ = std::move(pieces);
  continued_ = std::move(continued);
  filled_ = 0;
  marked_ = 0;
  FillMore(FillStep);  // the first step takes the place of what was shown
}

void TTextMemo::FillMore(qsizetype most) {
  qsizetype end = std::min(pieces_.size(), filled_ + most);
  // A step ends after a line break where there is one, and never inside a character.
  if (end < pieces_.size()) {
    const qsizetype lineEnd = pieces_.lastIndexOf(u'\n', end - 1);
    if (lineEnd >= filled_)
      end = lineEnd + 1;
    else if (pieces_[end].isLowSurrogate())
      --end;
  }
  if (filled_ == 0) {
    setPlainText(pieces_.left(end));
  } else if (end > filled_) {
    // At the end of the page, continuing its last paragraph; the view stays where it is.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(pieces_).mid(filled_, end - filled_).toString());
  }
  filled_ = end;
  const int blocks = document()->blockCount();
  for (; marked_ < continued_.size() && continued_[marked_] < blocks; ++marked_)
    document()->findBlockByNumber(continued_[marked_]).setUserState(ContinuedLine);
  if (Filling()) {
    fillTimer_.start();
  } else {
    fillTimer_.stop();
    pieces_ = QString();
  }
}

void TTextMemo::FillAll() const {
  // Reading the page is not a change of what it shows: the rest of the text was due anyway.
  auto* self = const_cast<TTextMemo*>(this);
  if (Filling()) self->FillMore(pieces_.size());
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

QString TTextMemo::Text() const {
  FillAll();
  return TextBetween(0, document()->characterCount() - 1);
}

QMimeData* TTextMemo::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* mime = new QMimeData;
  mime->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return mime;
}

}  // namespace kestrix
