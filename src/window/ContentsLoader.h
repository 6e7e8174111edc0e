#pragma once
// Reads a clipboard's contents for the viewer on a thread of its own, so that a large file, or a
// slow folder, never stops the window. The result comes back on the window's thread.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/QtTaskRunner.h"
#include "store/Banks.h"

namespace kestrix {

class TContentsLoader : public QObject {
 public:
  // What a reading was for: the clipboard, and its file as the look-up found it.
  struct TTarget {
    const TBankItem* Bank = nullptr;
    int Number = -1;
    std::string Path;
    TFileStamp Stamp;
    friend bool operator==(const TTarget&, const TTarget&) = default;
  };
  using TDone = std::function<void(const TTarget&, TBanks::TContentsRead)>;

  explicit TContentsLoader(TDone done, QObject* parent = nullptr);
  // A reading under way is told to stop and waited for (it stops before its next piece), but
  // only briefly: one stuck in a read from a hung network folder is left to end on its own.
  ~TContentsLoader() override;

  // Starts reading `target` within `limit` (its Cancel is the reading's own), in place of any
  // reading under way.
  void Start(TTarget target, const TClipSlot& slot, const TContentsLimit& limit);
  // Stops the reading under way: its result never arrives.
  void Cancel();
  // The reading under way, if any.
  const TTarget* Loading() const { return busy_ ? &target_ : nullptr; }

  // For tests: runs on the reading's thread before it reads, so that a test can hold a reading
  // up and see the window go on meanwhile; `cancel` is the reading's stop flag.
  static std::function<void(const std::atomic<bool>& cancel)> BeforeReading;

 private:
  void Finished(unsigned generation, TTaskOutcome<TBanks::TContentsRead> read);

  TDone done_;
  TTaskHandle task_;
  unsigned generation_ = 0;  // of the reading under way; an outcome of an older one is dropped
  TTarget target_;
  bool busy_ = false;
  TQtTaskRunner runner_;
};

}  // namespace kestrix
