#include "window/SplitEvenly.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

namespace kestrix {

TSplitEvenly::TSplitEvenly(QSplitter* splitter) : QObject(splitter), splitter_(splitter) {
  splitter->installEventFilter(this);
}

bool TSplitEvenly::eventFilter(QObject* watched, QEvent* event) {
  if (watched != splitter_ || event->type() != QEvent::Resize) return false;
  const auto* resize = static_cast<QResizeEvent*>(event);
  const bool vertical = splitter_->orientation() == Qt::Vertical;
  const QSize before = resize->oldSize(), after = resize->size();
  const QList<int> sizes = splitter_->sizes();
  if (!before.isValid() || sizes.size() != 2 || sizes[0] + sizes[1] <= 0) return false;
  const int change = vertical ? after.height() - before.height() : after.width() - before.width();
  if (change == 0) return false;
  // The splitter shares the change out first, by the panes' proportions; the split is set anew
  // once it has.
  const QList<int> even = {sizes[0] + change / 2, sizes[1] + change - change / 2};
  QTimer::singleShot(0, splitter_, [splitter = splitter_, even] { splitter->setSizes(even); });
  return false;
}

}  // namespace kestrix
