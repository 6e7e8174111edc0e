#pragma once
// The progress dialog shown while a worker thread exports or imports banks: an animation, the
// bytes done against the whole, the bank being worked on, and "Cancel". It closes by itself once
// the worker has raised the stop flag.
#include <QDialog>
#include <QPixmap>
#include <array>

#include "archive/Archive.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace kestrix {

class TForm8 : public QDialog {
  Q_OBJECT

 public:
  // `worker` is asked to end when the user cancels; `progress` may be null.
  TForm8(TStopFlag& stopFlag, QThread& worker, const TArchiveProgress* progress,
         QWidget* parent = nullptr);
  ~TForm8() override;

  // The import shows the same dialog with its own caption and text.
  void SetTexts(const QString& caption, const QString& text);
  // Once writing has begun a cancel would leave half a result: Cancel is greyed out.
  void SetCancelAllowed(bool allowed);

  QLabel* Label1;
  QProgressBar* ProgressBar1;
  QLabel* Label2;  // the bank being worked on
  QPushButton* Button1;
  QTimer* Timer1;
  std::array<QPixmap, 10> ImageList1;
  int Frame = 0;
  bool Cancelled = false;  // the user asked the worker to stop

  void Button1Click();
  void Timer1Timer();

  // The ten 32 x 32 frames of the animation.
  static std::array<QPixmap, 10> AnimationFrames();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Escape does what Cancel does: the dialog only closes once the worker has stopped.
  void reject() override;

 private:
  void ShowProgress();
  TStopFlag& stopFlag_;
  QThread& worker_;
  const TArchiveProgress* progress_;
};

}  // namespace kestrix
