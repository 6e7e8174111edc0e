#pragma once
// A two-pane splitter that gives both panes equal shares of the height or width it gains or
// loses, where a plain splitter keeps their proportions (a small grid above a large viewer stays
// small in a tall window).
#include <QObject>

class QSplitter;

namespace kestrix {

class TSplitEvenly : public QObject {
 public:
  explicit TSplitEvenly(QSplitter* splitter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSplitter* splitter_;
};

}  // namespace kestrix
