#pragma once
// The clipboard of a Wayland session through the compositor's data-control protocol, which lets a
// clipboard manager read and offer the clipboard without the keyboard focus. Plain C++ over
// libwayland-client; no toolkit. One object is used by one thread at a time.
//
// Reading follows the X11 reader's rules (TSelectionCapture): each chosen type comes through a pipe
// of its own; one deadline for the whole capture, which every piece moves on; a type that fails,
// stays silent past that deadline, would pass the size limit, or whose owner goes away is left
// out and named, never stored empty or cut.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/SelectionRead.h"
#include "platform/wayland/DataControlChoice.h"

namespace kestrix {

// One type of an offer of ours and its bytes, shared with the threads that send them; or a block
// sent from its clipboard file a piece at a time (a text up to its first zero); or bytes made only
// when a program asks for them.
struct TOfferedType {
  TOfferedType(std::string type, std::shared_ptr<const std::vector<std::uint8_t>> data,
               TBlockInFile inFile = {}, bool endsAtZero = false)
      : Type(std::move(type)),
        Data(std::move(data)),
        InFile(std::move(inFile)),
        EndsAtZero(endsAtZero) {}
  // Made on the thread that sends them, for each program that asks; empty when they cannot be.
  using TMaker = std::function<std::vector<std::uint8_t>()>;
  static TOfferedType MadeOnRequest(std::string type, TMaker make) {
    TOfferedType offered(std::move(type), nullptr);
    offered.Make = std::move(make);
    return offered;
  }
  std::string Type;
  std::shared_ptr<const std::vector<std::uint8_t>> Data;
  TBlockInFile InFile;
  bool EndsAtZero = false;
  TMaker Make;
};

// What happened to the clipboard, as the compositor tells it.
struct TSelectionChange {
  bool Offered = false;  // some program offers a clipboard; false: it was cleared
  bool Ours = false;     // and it is our own offer
};

class TDataControlClient {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY and binds the data-control protocol it
  // offers (ChooseDataControl) on its first seat. Kind() is None when any of that fails.
  TDataControlClient();
  ~TDataControlClient();
  TDataControlClient(const TDataControlClient&) = delete;
  TDataControlClient& operator=(const TDataControlClient&) = delete;

  TDataControlKind Kind() const;
  // The globals the compositor announced (empty without a connection).
  std::vector<TWaylandGlobal> Globals() const;

  // The clipboard's types, as chosen, read one after the other. Unavailable without the
  // protocol or when the connection breaks; Empty when no program offers anything.
  TSelectionRead Read(const TTargetChooser& choose, TClipboardProgress* progress = nullptr,
                      const TPieceSink& pieces = {});

  // Offers `types` (in their order) as the clipboard's; each program that asks gets its bytes
  // from a thread of its own. False when the offer could not be made (a claim that another
  // program's replaced at once was made, and is no longer Offering). The offer lasts until another
  // program takes the clipboard or this object goes, and is only answered while some thread calls
  // Dispatch.
  bool Offer(std::vector<TOfferedType> types);
  // Whether our last offer is still the clipboard's.
  bool Offering() const;

  // Called from Dispatch (and Read) whenever the clipboard changes hands or is cleared; for a
  // watcher that must learn that another program took the clipboard.
  void OnSelectionChanged(std::function<void(const TSelectionChange&)> changed);
  // The connection's descriptor, readable when Dispatch has something to do; -1 without one.
  int Descriptor() const;
  // Handles what the compositor sent, waiting up to `timeoutMs` (-1: without limit) for
  // something to arrive. False when the connection is gone.
  bool Dispatch(int timeoutMs);
  // Waits until the compositor has answered everything asked so far, handling what it sent
  // meanwhile. False when the connection is gone.
  bool Sync();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Keeps an offer on the clipboard from a thread of its own, until another program takes the
// clipboard or the offer is stopped (which clears it, unless another program has taken it).
class TDataControlServer {
 public:
  TDataControlServer();
  ~TDataControlServer();
  TDataControlServer(const TDataControlServer&) = delete;
  TDataControlServer& operator=(const TDataControlServer&) = delete;
  // Replaces the offer being served; false when the compositor could not be reached or has no
  // data-control protocol.
  bool Start(std::vector<TOfferedType> types);
  bool Serving() const;
  // Waits until another program takes the clipboard.
  void Wait();
  void Stop();

 private:
  struct TRun;
  std::unique_ptr<TRun> run_;
};

}  // namespace kestrix
