#pragma once
#include <QDialog>

namespace kestrix {

// The About dialog: a picture, the product's name and version, a rule and "Ok".
class TForm5 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm5(QWidget* parent = nullptr);
};

}  // namespace kestrix
