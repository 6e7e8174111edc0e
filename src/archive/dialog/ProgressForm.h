#pragma once
// The progress dialog shown while a worker exports or imports banks: an animation, the bytes
// done against the whole, the bank being worked on, and "Cancel". It closes once the worker's end
// has arrived (WorkEnded), never before: a cancelled worker is waited for in its own loop.
#include <QDialog>
#include <QPixmap>
#include <array>
#include <functional>

#include "archive/Archive.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrix {

class TForm8 : public QDialog {
  Q_OBJECT

 public:
  // `cancel` asks the worker to end when the user cancels (the stop flag is raised too);
  // `progress` may be null.
  TForm8(TStopFlag& stopFlag, std::function<void()> cancel, const TArchiveProgress* progress,
         QWidget* parent = nullptr);
  ~TForm8() override;

  // The worker has ended: the dialog closes (at once when shown, else as soon as it is).
  void WorkEnded();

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
  void showEvent(QShowEvent* event) override;

 private:
  void ShowProgress();
  TStopFlag& stopFlag_;
  std::function<void()> cancel_;
  const TArchiveProgress* progress_;
  bool ended_ = false;
};

}  // namespace kestrix
