#include "commands/AboutForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "window/Form1.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

TForm5::TForm5(QWidget* parent) : QDialog(parent, ModalDialogFlags()) {
  setObjectName("Form5");
  setWindowTitle("About Kestrix PRO version");
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  auto* picture = new QLabel(this);
  picture->setObjectName("Image1");
  picture->setPixmap(TreeImage(tiBanksRoot).pixmap(48, 48));
  top->addWidget(picture);
  auto* name = new QLabel("Orvendel Kestrix PRO manager\nVersion 2.0", this);
  name->setObjectName("Label1");
  top->addWidget(name, 1);
  column->addLayout(top);
  auto* rule = new QFrame(this);
  rule->setObjectName("Bevel1");
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  column->addWidget(rule);
  auto* ok = new QPushButton("Ok", this);
  ok->setObjectName("Button1");
  ok->setDefault(true);  // Enter; Escape closes a dialog as well
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignHCenter);
  column->addSpacerItem(
      new QSpacerItem(CaptionWidth(*this), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  adjustSize();
  setFixedSize(size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

}  // namespace kestrix
