#include "archive/dialog/ProgressForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "base/FieldText.h"
#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {
constexpr int FrameCount = 10;
constexpr int AnimationLeft = 24;
constexpr int AnimationTop = 24;
constexpr int AnimationSize = 32;
}  // namespace

std::array<QPixmap, 10> TForm8::AnimationFrames() {
  // A sheet drops into an open box, one step a frame; the box lid bounces as it lands.
  std::array<QPixmap, 10> frames;
  for (int f = 0; f < FrameCount; ++f) {
    QPixmap pixmap(AnimationSize, AnimationSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int sheetTop = -12 + f * 3;
    p.setPen(QPen(QColor(70, 90, 130), 1));
    p.setBrush(QColor(250, 250, 255));
    p.drawRect(QRectF(10.5, sheetTop + 0.5, 11, 14));
    p.setPen(QPen(QColor(120, 140, 190), 1));
    for (int line = 0; line < 3; ++line) {
      const double y = sheetTop + 4.5 + line * 3;
      p.drawLine(QPointF(12.5, y), QPointF(19.5, y));
    }
    // The box in front of the sheet, so that the sheet disappears into it.
    p.setPen(QPen(QColor(110, 70, 30), 1));
    p.setBrush(QColor(205, 150, 85));
    p.drawRect(QRectF(4.5, 19.5, 23, 11));
    const double lid = f >= 8 ? 2.0 : 0.0;
    QPainterPath flaps;
    flaps.moveTo(4.5, 19.5);
    flaps.lineTo(0.5, 15.5 - lid);
    flaps.moveTo(27.5, 19.5);
    flaps.lineTo(31.5, 15.5 - lid);
    p.setPen(QPen(QColor(110, 70, 30), 2));
    p.drawPath(flaps);
    p.setPen(QPen(QColor(150, 100, 50), 1));
    p.drawLine(QPointF(9.5, 25), QPointF(22.5, 25));
    frames[static_cast<std::size_t>(f)] = pixmap;
  }
  return frames;
}

TForm8::TForm8(TStopFlag& stopFlag, std::function<void()> cancel, const TArchiveProgress* progress,
               QWidget* parent)
    : QDialog(parent, ModalDialogFlags()),
      stopFlag_(stopFlag),
      cancel_(std::move(cancel)),
      progress_(progress) {
  setObjectName("Form8");
  setWindowTitle("Exporting banks");
  ImageList1 = AnimationFrames();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(AnimationLeft, AnimationTop, AnimationLeft, 16);
  auto* top = new QHBoxLayout();
  top->addSpacing(AnimationSize + 16);  // the animation is painted here, at (24, 24)
  Label1 = new QLabel(
      "Orvendel Kestrix is now exporting the banks you have selected. The banks and banks "
      "clipboards will be compressed. This may take some time.",
      this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setMinimumHeight(AnimationSize);
  top->addWidget(Label1, 1);
  column->addLayout(top);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setTextVisible(false);
  column->addWidget(ProgressBar1);
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setTextFormat(Qt::PlainText);
  column->addWidget(Label2);
  Button1 = new QPushButton("Cancel", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
  column->addWidget(Button1, 0, Qt::AlignHCenter);
  setFixedWidth(420);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TForm8::Timer1Timer);
  Timer1->start();
  ShowProgress();
}

TForm8::~TForm8() {
  Timer1->stop();
  if (!ended_ && cancel_) cancel_();
}

void TForm8::WorkEnded() {
  ended_ = true;
  if (isVisible()) done(QDialog::Accepted);
}

void TForm8::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The end came before the dialog was shown: it closes on its first turn of the loop.
  if (ended_)
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

void TForm8::SetTexts(const QString& caption, const QString& text) {
  setWindowTitle(caption);
  Label1->setText(text);
}

void TForm8::SetCancelAllowed(bool allowed) { Button1->setEnabled(allowed); }

void TForm8::Button1Click() {
  if (!Button1->isEnabled()) return;
  Cancelled = true;
  stopFlag_ = 1;
  if (cancel_) cancel_();
}

void TForm8::reject() { Button1Click(); }

void TForm8::Timer1Timer() {
  Frame = (Frame + 1) % FrameCount;
  update(AnimationLeft, AnimationTop, AnimationSize, AnimationSize);
  ShowProgress();
}

void TForm8::ShowProgress() {
  if (!progress_) return;
  const std::uint64_t total = progress_->Total;
  if (total == 0) {
    ProgressBar1->setRange(0, 0);  // busy: the size is not known yet
  } else {
    // In thousandths, as the bar counts in int.
    const std::uint64_t done = std::min<std::uint64_t>(progress_->Done, total);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(static_cast<int>(done * 1000 / total));
  }
  Label2->setText(QString::fromStdString(DecodeStoredText(progress_->Bank())));
}

void TForm8::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.drawPixmap(AnimationLeft, AnimationTop, ImageList1[static_cast<std::size_t>(Frame)]);
}

}  // namespace kestrix
