#pragma once
// The bank tree's control: a tree whose nodes can be dragged onto other nodes. Whether a drag
// may drop here, and what a drop does, is the window's to say.
#include <QTreeWidget>
#include <functional>

namespace kestrix {

class TBankTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TBankTreeWidget(QWidget* parent = nullptr);

  std::function<bool(QObject* source, QTreeWidgetItem* target)> DragOver;
  std::function<void(QObject* source, QTreeWidgetItem* target, Qt::KeyboardModifiers modifiers)>
      DragDrop;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace kestrix
