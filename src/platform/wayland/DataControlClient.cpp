#include "platform/wayland/DataControlClient.h"

#include "platform/SelectionCapture.h"
#include "platform/TaskRunner.h"
#include "platform/wayland/WaylandConnection.h"

#include <ext-data-control-v1-client-protocol.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <thread>

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// Both protocols have the same requests and events in the same order with the same arguments:
// one client drives either, through the interface descriptions of the one bound.
static_assert(ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
                  EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE &&
              ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE ==
                  EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE &&
              ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY == EXT_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION ==
                  EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION &&
              ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY == EXT_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(ZWLR_DATA_CONTROL_SOURCE_V1_OFFER == EXT_DATA_CONTROL_SOURCE_V1_OFFER &&
              ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY == EXT_DATA_CONTROL_SOURCE_V1_DESTROY);
static_assert(ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE == EXT_DATA_CONTROL_OFFER_V1_RECEIVE &&
              ZWLR_DATA_CONTROL_OFFER_V1_DESTROY == EXT_DATA_CONTROL_OFFER_V1_DESTROY);

struct TProtocol {
  const wl_interface* Manager;
  const wl_interface* Device;
  const wl_interface* Source;
};
const TProtocol ExtProtocol{&ext_data_control_manager_v1_interface,
                            &ext_data_control_device_v1_interface,
                            &ext_data_control_source_v1_interface};
const TProtocol WlrProtocol{&zwlr_data_control_manager_v1_interface,
                            &zwlr_data_control_device_v1_interface,
                            &zwlr_data_control_source_v1_interface};

// The events of either protocol, with its objects as plain proxies.
struct TDeviceListener {
  void (*DataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*Selection)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*Finished)(void* data, wl_proxy* device);
  void (*PrimarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct TOfferListener {
  void (*Offer)(void* data, wl_proxy* offer, const char* mimeType);
};
struct TSourceListener {
  void (*Send)(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd);
  void (*Cancelled)(void* data, wl_proxy* source);
};
static_assert(sizeof(TDeviceListener) == sizeof(zwlr_data_control_device_v1_listener) &&
              sizeof(TDeviceListener) == sizeof(ext_data_control_device_v1_listener));
static_assert(sizeof(TOfferListener) == sizeof(zwlr_data_control_offer_v1_listener) &&
              sizeof(TOfferListener) == sizeof(ext_data_control_offer_v1_listener));
static_assert(sizeof(TSourceListener) == sizeof(zwlr_data_control_source_v1_listener) &&
              sizeof(TSourceListener) == sizeof(ext_data_control_source_v1_listener));

void Destroy(wl_proxy* proxy, std::uint32_t opcode) {
  if (proxy)
    wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy),
                           WL_MARSHAL_FLAG_DESTROY);
}

Clock::time_point DeadlineFromNow() {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(ClipboardTimeoutSeconds()));
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

// A larger pipe means fewer turns between the owner and us for a large type.
constexpr int PipeSize = 1 << 20;
constexpr std::size_t ReadPiece = 1 << 20;
// How long after a type's end the compositor is asked again whether its owner is still there.
constexpr auto DeathGrace = std::chrono::milliseconds(4);

// Reads the pipe to its end into the type `capture` is reading; false when the capture's deadline
// passes first, the pipe fails, or the capture refuses a piece.
bool ReadPipe(int fd, TSelectionCapture& capture, std::vector<std::uint8_t>& piece) {
  capture.Expect(TSelectionCapture::UnknownSize);
  for (;;) {
    pollfd descriptor{fd, POLLIN, 0};
    const auto until =
        std::min(capture.Deadline(), Clock::now() + TSelectionCapture::StopCheckInterval);
    const int ready = ::poll(&descriptor, 1, MillisecondsUntil(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 && !capture.TimedOut()) continue;  // a turn to look at a stop request
    if (ready <= 0) return false;  // silent past the deadline, or the poll failed
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return got == 0;
    if (!capture.Piece({piece.data(), static_cast<std::size_t>(got)})) return false;
  }
}

// Writes all of `bytes` to the pipe; false when the reader stops reading past the deadline or
// goes away (`broken`).
bool WriteAll(int fd, std::span<const std::uint8_t> bytes, bool& broken) {
  std::size_t at = 0;
  auto deadline = DeadlineFromNow();
  while (at < bytes.size()) {
    const ssize_t put =
        ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1 << 20));
    if (put > 0) {
      at += static_cast<std::size_t>(put);
      deadline = DeadlineFromNow();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) {
      broken = errno == EPIPE;
      return false;
    }
    pollfd descriptor{fd, POLLOUT, 0};
    if (::poll(&descriptor, 1, MillisecondsUntil(deadline)) == 0) return false;
  }
  return true;
}

// Sends a block left in its file, a piece read each time the one before has gone; the block ends
// early where its file now ends.
void WriteFromFile(int fd, const TOfferedType& type, bool& broken) {
  std::vector<std::uint8_t> piece(std::size_t{1} << 20);
  for (std::uint64_t at = 0;;) {
    std::size_t got = type.InFile.Read(at, piece.data(), piece.size());
    if (got == 0) return;
    at += got;
    const void* zero = type.EndsAtZero ? std::memchr(piece.data(), 0, got) : nullptr;
    if (zero) got = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - piece.data());
    if (!WriteAll(fd, {piece.data(), got}, broken) || zero) return;
  }
}

// Sends the bytes of one type to a program that asked, then closes its pipe. A reader that
// stops reading is given up after the deadline; one that goes away ends the sending.
void SendBytes(int fd, const TOfferedType& type) {
  // A reader that closed its end raises SIGPIPE, aimed at this thread: it is kept blocked here
  // and taken back below, so that it never ends the process.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool broken = false;
  if (type.InFile) {
    WriteFromFile(fd, type, broken);
  } else if (type.Data) {
    WriteAll(fd, {type.Data->data(), type.Data->size()}, broken);
  } else if (type.Make) {
    // Nothing made closes the pipe with nothing in it, as a refusal does.
    const std::vector<std::uint8_t> made = type.Make();
    WriteAll(fd, made, broken);
  }
  ::close(fd);
  if (broken) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
}

}  // namespace

struct TDataControlClient::TState {
  // Destroyed last, after every proxy made on it.
  TWaylandConnection Connection;
  wl_display* Display = nullptr;  // the connection's, while it works
  wl_proxy* Seat = nullptr;
  wl_proxy* Manager = nullptr;
  wl_proxy* Device = nullptr;
  const TProtocol* Protocol = nullptr;
  TDataControlKind Kind = TDataControlKind::None;
  bool Finished = false;  // the compositor took the data-control device back

  // Offers announced, with their types in the owner's order; the clipboard's is Selection.
  std::map<wl_proxy*, std::vector<std::string>> Offers;
  wl_proxy* Selection = nullptr;
  std::function<void(const TSelectionChange&)> Changed;

  // Our own offer.
  wl_proxy* Source = nullptr;
  std::vector<TOfferedType> Offered;
  bool OfferingNow = false;
  // One task per request, so that a slow reader holds up no other. When the client goes, each
  // is waited for, not cut short: a program still reading gets all it asked for.
  TTaskRunner Senders;

  void DropOffer(wl_proxy* offer) {
    if (!offer) return;
    Offers.erase(offer);
    Destroy(offer, ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);
  }
  void DropSource() {
    Destroy(Source, ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
    Source = nullptr;
    OfferingNow = false;
  }

  static void OfferType(void* data, wl_proxy* offer, const char* mimeType) {
    auto* state = static_cast<TState*>(data);
    auto found = state->Offers.find(offer);
    if (found != state->Offers.end()) found->second.emplace_back(mimeType);
  }
  static void DataOffer(void* data, wl_proxy*, wl_proxy* offer) {
    static const TOfferListener listener{OfferType};
    auto* state = static_cast<TState*>(data);
    state->Offers[offer];
    wl_proxy_add_listener(
        offer, reinterpret_cast<void (**)(void)>(const_cast<TOfferListener*>(&listener)), state);
  }
  static void SelectionEvent(void* data, wl_proxy*, wl_proxy* offer) {
    auto* state = static_cast<TState*>(data);
    if (state->Selection != offer) state->DropOffer(state->Selection);
    state->Selection = offer;
    if (state->Changed) state->Changed({offer != nullptr, offer != nullptr && state->OfferingNow});
  }
  static void FinishedEvent(void* data, wl_proxy*) { static_cast<TState*>(data)->Finished = true; }
  static void PrimarySelection(void* data, wl_proxy*, wl_proxy* offer) {
    // Only the clipboard is ours to read: the primary selection's offers go at once.
    auto* state = static_cast<TState*>(data);
    if (offer && offer != state->Selection) state->DropOffer(offer);
  }

  static void Send(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd) {
    auto* state = static_cast<TState*>(data);
    auto type = std::find_if(state->Offered.begin(), state->Offered.end(),
                             [&](const TOfferedType& t) { return t.Type == mimeType; });
    if (source != state->Source || type == state->Offered.end()) {
      ::close(fd);
      return;
    }
    state->Senders.Run<bool>([fd, offered = *type](TTaskControl&) {
      SendBytes(fd, offered);
      return true;
    });
  }
  static void Cancelled(void* data, wl_proxy* source) {
    auto* state = static_cast<TState*>(data);
    if (source == state->Source) {
      state->DropSource();
    } else {
      Destroy(source, ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY);
    }
  }
};

TDataControlClient::TDataControlClient() : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  if (!s.Connection.Display()) return;
  s.Display = s.Connection.Display();
  if (s.Connection.Broken()) return;
  const TDataControlKind kind = ChooseDataControl(s.Connection.Globals());
  if (kind == TDataControlKind::None) return;
  s.Protocol = kind == TDataControlKind::Ext ? &ExtProtocol : &WlrProtocol;
  s.Seat = static_cast<wl_proxy*>(s.Connection.Bind(wl_seat_interface, 1));
  s.Manager = static_cast<wl_proxy*>(s.Connection.Bind(*s.Protocol->Manager, 1));
  s.Device = wl_proxy_marshal_flags(s.Manager, ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                    s.Protocol->Device, wl_proxy_get_version(s.Manager), 0, nullptr,
                                    s.Seat);
  if (!s.Device) return;
  static const TDeviceListener deviceListener{TState::DataOffer, TState::SelectionEvent,
                                              TState::FinishedEvent, TState::PrimarySelection};
  wl_proxy_add_listener(
      s.Device, reinterpret_cast<void (**)(void)>(const_cast<TDeviceListener*>(&deviceListener)),
      &s);
  // The clipboard as it is now arrives with the device.
  if (wl_display_roundtrip(s.Display) < 0) return;
  s.Kind = kind;
}

TDataControlClient::~TDataControlClient() {
  TState& s = *state_;
  s.Senders.Join();
  if (!s.Display) return;
  s.DropSource();
  while (!s.Offers.empty()) s.DropOffer(s.Offers.begin()->first);
  Destroy(s.Device, ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY);
  Destroy(s.Manager, ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY);
  if (s.Seat) wl_proxy_destroy(s.Seat);
}

TDataControlKind TDataControlClient::Kind() const { return state_->Kind; }

std::vector<TWaylandGlobal> TDataControlClient::Globals() const {
  return state_->Connection.Globals();
}

void TDataControlClient::OnSelectionChanged(std::function<void(const TSelectionChange&)> changed) {
  state_->Changed = std::move(changed);
}

int TDataControlClient::Descriptor() const {
  return state_->Display ? wl_display_get_fd(state_->Display) : -1;
}

bool TDataControlClient::Dispatch(int timeoutMs) {
  TState& s = *state_;
  if (!s.Display) return false;
  while (wl_display_prepare_read(s.Display) != 0)
    if (wl_display_dispatch_pending(s.Display) < 0) return false;
  if (wl_display_flush(s.Display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(s.Display);
    return false;
  }
  pollfd descriptor{wl_display_get_fd(s.Display), POLLIN, 0};
  int ready;
  do ready = ::poll(&descriptor, 1, timeoutMs);
  while (ready < 0 && errno == EINTR);
  if (ready > 0) {
    if (wl_display_read_events(s.Display) < 0) return false;
  } else {
    wl_display_cancel_read(s.Display);
  }
  if (wl_display_dispatch_pending(s.Display) < 0) return false;
  s.Senders.Running();  // joins the senders that have ended
  return wl_display_get_error(s.Display) == 0;
}

bool TDataControlClient::Sync() {
  TState& s = *state_;
  return s.Display && wl_display_roundtrip(s.Display) >= 0;
}

namespace {

// Our own offer of a block left in its file, read back a piece at a time as another owner's would
// be; a text offered up to its first zero ends there.
bool CaptureBlockInFile(const TOfferedType& type, TSelectionCapture& capture) {
  if (!type.InFile) return true;
  capture.Expect(type.InFile.Size());
  std::vector<std::uint8_t> piece(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < type.InFile.Size();) {
    const std::size_t got = type.InFile.Read(at, piece.data(), piece.size());
    if (got == 0) return false;  // the file was cut short meanwhile
    std::size_t take = got;
    if (type.EndsAtZero) {
      const auto zero =
          std::find(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got), 0);
      take = static_cast<std::size_t>(zero - piece.begin());
    }
    if (take > 0 && !capture.Piece({piece.data(), take})) return false;
    if (take < got) break;
    at += got;
  }
  return true;
}

}  // namespace

TSelectionRead TDataControlClient::Read(const TTargetChooser& choose, TClipboardProgress* progress,
                                        const TPieceSink& pieces) {
  TSelectionRead result;
  TState& s = *state_;
  if (s.Kind == TDataControlKind::None || s.Finished) return result;
  if (wl_display_roundtrip(s.Display) < 0 || s.Finished) return result;
  TSelectionCapture capture(progress, pieces);

  if (s.OfferingNow) {
    // Our own offer is answered here: asking the compositor would wait for ourselves.
    std::vector<std::string> types;
    for (const TOfferedType& type : s.Offered) types.push_back(type.Type);
    capture.Listed();
    for (const std::string& name : choose(types)) {
      for (const TOfferedType& type : s.Offered) {
        if (type.Type != name) continue;
        capture.Begin(name);
        if (type.Data) {
          capture.Expect(type.Data->size());
          capture.End(type.Data->empty() || capture.Piece(*type.Data));
        } else if (type.Make) {
          const std::vector<std::uint8_t> made = type.Make();
          capture.Expect(made.size());
          capture.End(!made.empty() && capture.Piece(made));
        } else {
          capture.End(CaptureBlockInFile(type, capture));
        }
        break;
      }
    }
    return capture.Finish();
  }

  wl_proxy* offer = s.Selection;
  const std::vector<std::string> types = offer ? s.Offers[offer] : std::vector<std::string>();
  if (types.empty()) {
    result.Status = TSelectionStatus::Empty;
    return result;
  }
  capture.Listed();
  std::vector<std::uint8_t> piece(ReadPiece);
  for (const std::string& name : choose(types)) {
    if (std::find(types.begin(), types.end(), name) == types.end()) continue;
    // Once another program has taken the clipboard, what is left of the old one is not read; nor
    // is it once nothing has come from the owner for one timeout.
    if (s.Selection != offer || capture.TimedOut()) {
      capture.Skip(name);
      continue;
    }
    capture.Begin(name);
    int ends[2];
    bool read = false;
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      ::fcntl(ends[0], F_SETPIPE_SZ, PipeSize);
      wl_proxy_marshal_flags(offer, ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr,
                             wl_proxy_get_version(offer), 0, name.c_str(), ends[1]);
      wl_display_flush(s.Display);
      ::close(ends[1]);
      read = ReadPipe(ends[0], capture, piece);
      ::close(ends[0]);
      // An owner that ends while it sends closes its pipe like one that is done: a type is
      // whole only when its owner still holds the clipboard afterwards. A dying owner's pipe may
      // close a moment before the compositor has seen its connection go (a fraction of a
      // millisecond under load): the second round trip comes after a pause longer than that.
      for (int trip = 0; trip < 2 && read; ++trip) {
        if (trip) std::this_thread::sleep_for(DeathGrace);
        read = wl_display_roundtrip(s.Display) >= 0 && s.Selection == offer;
      }
    }
    capture.End(read);
  }
  return capture.Finish();
}

bool TDataControlClient::Offer(std::vector<TOfferedType> types) {
  TState& s = *state_;
  if (s.Kind == TDataControlKind::None || s.Finished) return false;
  s.DropSource();
  s.Source =
      wl_proxy_marshal_flags(s.Manager, ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                             s.Protocol->Source, wl_proxy_get_version(s.Manager), 0, nullptr);
  if (!s.Source) return false;
  static const TSourceListener sourceListener{TState::Send, TState::Cancelled};
  wl_proxy_add_listener(
      s.Source, reinterpret_cast<void (**)(void)>(const_cast<TSourceListener*>(&sourceListener)),
      &s);
  s.Offered = std::move(types);
  for (const TOfferedType& type : s.Offered)
    wl_proxy_marshal_flags(s.Source, ZWLR_DATA_CONTROL_SOURCE_V1_OFFER, nullptr,
                           wl_proxy_get_version(s.Source), 0, type.Type.c_str());
  wl_proxy_marshal_flags(s.Device, ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION, nullptr,
                         wl_proxy_get_version(s.Device), 0, s.Source);
  s.OfferingNow = true;
  if (wl_display_roundtrip(s.Display) < 0) {
    s.OfferingNow = false;
    return false;
  }
  // Cancelled already, the offer was made and another program's came after it (puts racing each
  // other): it has ended, which is no failure to make it. Offering() tells.
  return true;
}

bool TDataControlClient::Offering() const { return state_->OfferingNow; }

struct TDataControlServer::TRun {
  TDataControlClient Client;
  std::thread Thread;
  std::atomic<bool> Stop{false};
  std::atomic<bool> Serving{false};
};

TDataControlServer::TDataControlServer() = default;
TDataControlServer::~TDataControlServer() { Stop(); }

bool TDataControlServer::Start(std::vector<TOfferedType> types) {
  Stop();
  auto run = std::make_unique<TRun>();
  if (run->Client.Kind() == TDataControlKind::None || !run->Client.Offer(std::move(types)))
    return false;
  run->Serving = true;
  TRun* r = run.get();
  r->Thread = std::thread([r] {
    // The turn is short so that a stop is seen soon; the compositor's questions wake it at once.
    while (!r->Stop && r->Client.Offering() && r->Client.Dispatch(100)) {
    }
    r->Serving = false;
  });
  run_ = std::move(run);
  return true;
}

bool TDataControlServer::Serving() const { return run_ && run_->Serving; }

void TDataControlServer::Wait() {
  if (run_ && run_->Thread.joinable()) run_->Thread.join();
}

void TDataControlServer::Stop() {
  if (!run_) return;
  run_->Stop = true;
  if (run_->Thread.joinable()) run_->Thread.join();
  run_.reset();
}

}  // namespace kestrix
