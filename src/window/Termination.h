#pragma once
// What a request to end the process (SIGTERM, SIGINT) does: every open modal box ends as its
// Cancel answer, boxes asked for afterwards answer Cancel without showing, and the main window
// closes the normal way, saving as usual, once the command that had a box open has returned.
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace kestrix {

class TTermination : public QObject {
 public:
  // `answerCancel` tells the message boxes to answer Cancel (or No) from now on.
  explicit TTermination(std::function<void()> answerCancel, QObject* parent = nullptr);

  // The window that closes; a request that came before it existed closes it once it is set.
  // `closeAtOnce` closes it without the questions a user's close may ask.
  void SetWindow(QWidget* window, std::function<void()> closeAtOnce = {});
  void Request();
  bool Requested() const { return requested_; }

 private:
  void CloseWhenNoBoxIsOpen();
  void CloseIfNoBoxIsOpen();

  std::function<void()> answerCancel_;
  QPointer<QWidget> window_;
  std::function<void()> closeAtOnce_;
  bool requested_ = false;
};

}  // namespace kestrix
