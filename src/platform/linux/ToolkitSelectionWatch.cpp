#include "platform/linux/ToolkitSelectionWatch.h"

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>

#include "platform/linux/ModalWait.h"

namespace kestrix {

namespace {
// How often a wait looks again; short, since a key's answer is waited for.
constexpr int LookMs = 5;
}  // namespace

TToolkitSelectionWatch::~TToolkitSelectionWatch() { QObject::disconnect(connection_); }

void TToolkitSelectionWatch::Mark() {
  QObject::disconnect(connection_);
  changed_ = false;
  connection_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                                 [this](QClipboard::Mode mode) {
                                   if (mode == QClipboard::Clipboard) changed_ = true;
                                 });
}

bool TToolkitSelectionWatch::WaitForNewOwner(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return WaitModally([this] { return changed_; },
                     [deadline] { return std::chrono::steady_clock::now() >= deadline; }, false,
                     LookMs);
}

bool TToolkitSyncedWatch::WaitForNewOwner(int timeoutMs) {
  if (!watch_->WaitForNewOwner(timeoutMs)) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  WaitModally([clipboard] { return !clipboard->ownsClipboard(); },
              [deadline] { return std::chrono::steady_clock::now() >= deadline; }, false, LookMs);
  return true;
}

}  // namespace kestrix
