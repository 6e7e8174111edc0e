#include "commands/ElidedLabel.h"

#include <QResizeEvent>

namespace kestrix {

void TElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  Fit();
}

QSize TElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("...")),
          QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void TElidedLabel::Fit() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
  setText(shown);
  setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace kestrix
