#pragma once
// The manager's own name on the session bus: a second manager on the same data folder calls
// Activate there, and the running one brings its window to the front.
#include <QObject>

#include <functional>
#include <string>

#include "platform/ManagerInstance.h"

class QWidget;

namespace kestrix {

// The object and its method, beside the notice signal of the same interface.
inline constexpr char ManagerActivateMember[] = "Activate";

class TManagerBusObject : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Kestrix.Manager")
 public:
  explicit TManagerBusObject(std::function<void()>& onActivate) : onActivate_(onActivate) {}

 public slots:
  // Answered at once; the window comes to the front afterwards, from the event loop.
  void Activate();

 private:
  std::function<void()>& onActivate_;
};

class TDBusManagerBus : public IManagerBus {
 public:
  ~TDBusManagerBus() override;
  bool Available() override;
  bool Claim(const std::string& name) override;
  bool Activate(const std::string& name) override;
  // What an Activate request does; until set, requests are answered and do nothing (the window
  // is about to show itself).
  void OnActivate(std::function<void()> action) { onActivate_ = std::move(action); }

 private:
  std::function<void()> onActivate_;
  TManagerBusObject object_{onActivate_};
  std::string claimed_;
};

// Brings `window` to the front: out of the minimized state, raised and given the focus; a modal
// dialog it shows comes with it.
void BringToFront(QWidget& window);

}  // namespace kestrix
