#pragma once
// A one-line label for a text that may be longer than its room, as a bank name of 256
// characters: it shows the text cut with "..." to its width, and the whole text as its tool tip.
#include <QLabel>

namespace kestrix {

class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  void SetFullText(const QString& text);
  // Any width will do: the text is cut to the one the layout gives.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fit();
  QString full_;
};

}  // namespace kestrix
