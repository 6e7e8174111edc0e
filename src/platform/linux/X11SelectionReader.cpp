#include "platform/linux/X11SelectionReader.h"

#include "platform/linux/Xcb.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kestrix {

namespace {

using Clock = std::chrono::steady_clock;

// Property names are never reused within a process, so that an answer which arrives after its
// request was given up cannot land in the property of a later request.
std::atomic<unsigned> propertyNumber{0};

// How often a silent wait checks that the owner is still there.
constexpr auto OwnerCheckInterval = std::chrono::milliseconds(500);

// The most room made ahead for an INCR transfer on the owner's word alone.
constexpr std::uint32_t MaxReservation = 512u << 20;
// The list of targets: far more than any owner offers (a quarter of a million), and no more.
constexpr std::size_t MaxTargetList = 1u << 20;

}  // namespace

TX11SelectionReader::TX11SelectionReader() {
  if (!connection_.Connected()) return;
  xcb_connection_t* c = connection_.Get();
  window_ = xcb_generate_id(c);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.Screen()->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  clipboard_ = Atom("CLIPBOARD");
  targets_ = Atom("TARGETS");
  incr_ = Atom("INCR");
}

TX11SelectionReader::~TX11SelectionReader() = default;

std::uint32_t TX11SelectionReader::Atom(const std::string& name) {
  return InternAtom(connection_.Get(), name);
}

// The owner is still there while the selection is its (a missing answer counts as gone).
bool TX11SelectionReader::OwnerGone() const {
  return SelectionOwner(connection_.Get(), clipboard_) != owner_;
}

struct TX11SelectionReader::TAnswer {
  // The next event of this connection before `deadline`; none when the time is up, the owner has
  // gone, or the connection broke.
  static xcb_generic_event_t* Next(TX11SelectionReader& reader, Clock::time_point deadline) {
    auto nextOwnerCheck = Clock::now() + OwnerCheckInterval;
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(reader.connection_.Get())) return event;
      if (reader.connection_.Broken()) return nullptr;
      const auto now = Clock::now();
      if (now >= deadline) return nullptr;
      if (reader.capture_ && reader.capture_->Stopped()) return nullptr;
      if (now >= nextOwnerCheck) {
        if (reader.OwnerGone()) return nullptr;
        nextOwnerCheck = now + OwnerCheckInterval;
        continue;  // the round trip may have queued events
      }
      auto wait =
          std::min({deadline, nextOwnerCheck, now + TSelectionCapture::StopCheckInterval}) - now;
      pollfd descriptor{xcb_get_file_descriptor(reader.connection_.Get()), POLLIN, 0};
      ::poll(&descriptor, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
                 1);
    }
  }
};

std::uint32_t TX11SelectionReader::ServerTime() {
  // A zero-length append changes nothing but brings a PropertyNotify with the server's time.
  const std::uint32_t property = Atom("KESTRIX_TIMESTAMP");
  xcb_change_property(connection_.Get(), XCB_PROP_MODE_APPEND, window_, property, XCB_ATOM_STRING,
                      8, 0, nullptr);
  xcb_flush(connection_.Get());
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (xcb_generic_event_t* event = TAnswer::Next(*this, deadline)) {
    std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (notify->window == window_ && notify->atom == property) return notify->time;
  }
  return XCB_CURRENT_TIME;
}

bool TX11SelectionReader::ReadIncrementally(std::uint32_t property, const TTaker& take) {
  // The owner sends the next piece each time we delete the property; an empty piece ends it.
  while (xcb_generic_event_t* event = TAnswer::Next(*this, capture_->Deadline())) {
    std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
    if (notify->window != window_ || notify->atom != property ||
        notify->state != XCB_PROPERTY_NEW_VALUE)
      continue;
    XcbReply<xcb_get_property_reply_t> piece(
        xcb_get_property_reply(connection_.Get(),
                               xcb_get_property(connection_.Get(), 1, window_, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                               nullptr));
    if (!piece) return false;
    const int length = xcb_get_property_value_length(piece.get());
    if (length <= 0) return true;
    if (!take.Piece({static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get())),
                     static_cast<std::size_t>(length)}))
      return false;
  }
  return false;
}

bool TX11SelectionReader::Convert(std::uint32_t target, const TTaker& take) {
  const std::uint32_t property = Atom("KESTRIX_SELECTION_" + std::to_string(++propertyNumber));
  if (property == XCB_NONE) return false;
  xcb_convert_selection(connection_.Get(), window_, clipboard_, target, property, time_);
  xcb_flush(connection_.Get());

  bool answered = false;
  while (!answered) {
    xcb_generic_event_t* event = TAnswer::Next(*this, capture_->Deadline());
    if (!event) break;
    std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
    if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
    // Answers to requests given up earlier name their own target or property: not this one.
    if (notify->requestor != window_ || notify->selection != clipboard_ || notify->target != target)
      continue;
    if (notify->property == XCB_NONE) return false;  // refused
    if (notify->property != property) continue;
    answered = true;
    capture_->Progressed();
  }
  if (!answered) {
    xcb_delete_property(connection_.Get(), window_, property);
    xcb_flush(connection_.Get());
    return false;
  }

  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection_.Get(),
                             xcb_get_property(connection_.Get(), 1, window_, property,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                             nullptr));
  if (!reply) return false;
  if (reply->type == incr_) {
    // The owner may name (a lower bound of) the size; past reason it counts as unnamed.
    std::uint64_t size = TSelectionCapture::UnknownSize;
    if (xcb_get_property_value_length(reply.get()) >= 4) {
      std::uint32_t announced;
      std::memcpy(&announced, xcb_get_property_value(reply.get()), 4);
      if (announced > 0 && announced <= MaxReservation) size = announced;
    }
    take.Expect(size);
    reply.reset();
    const bool whole = ReadIncrementally(property, take);
    if (!whole) {
      xcb_delete_property(connection_.Get(), window_, property);
      xcb_flush(connection_.Get());
    }
    return whole;
  }
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return true;
  take.Expect(static_cast<std::uint64_t>(length));
  return take.Piece({static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(length)});
}

TSelectionRead TX11SelectionReader::Read(const TTargetChooser& choose, TClipboardProgress* progress,
                                         const TPieceSink& pieces) {
  TSelectionRead result;
  if (connection_.Broken()) return result;
  {
    XcbReply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection_.Get(), xcb_get_selection_owner(connection_.Get(), clipboard_), nullptr));
    if (!reply) return result;
    owner_ = reply->owner;
  }
  if (owner_ == XCB_NONE) {
    result.Status = TSelectionStatus::Empty;
    return result;
  }
  TSelectionCapture capture(progress, pieces);
  capture_ = &capture;
  time_ = ServerTime();
  capture.Progressed();

  if (progress) progress->Start("TARGETS");
  std::vector<std::uint8_t> list;
  const TTaker listTaker{[](std::uint64_t) {},
                         [&](std::span<const std::uint8_t> piece) {
                           capture.Progressed();
                           if (list.size() + piece.size() > MaxTargetList) return false;
                           list.insert(list.end(), piece.begin(), piece.end());
                           return true;
                         }};
  if (!Convert(targets_, listTaker)) {  // the owner does not answer: unavailable
    capture_ = nullptr;
    return result;
  }

  std::vector<std::uint32_t> atoms;
  for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
    std::uint32_t atom;
    std::memcpy(&atom, list.data() + at, 4);
    if (atom != XCB_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
      atoms.push_back(atom);
  }
  // All names in one round trip.
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  for (std::uint32_t atom : atoms) cookies.push_back(xcb_get_atom_name(connection_.Get(), atom));
  std::vector<std::string> names;
  std::vector<std::uint32_t> named;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection_.Get(), cookies[i], nullptr));
    if (!reply) continue;
    names.emplace_back(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    named.push_back(atoms[i]);
  }

  capture.Listed();
  const TTaker typeTaker{[&](std::uint64_t size) { capture.Expect(size); },
                         [&](std::span<const std::uint8_t> piece) { return capture.Piece(piece); }};
  for (const std::string& name : choose(names)) {
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) continue;
    // Nothing came from the owner for one timeout: what is not read yet is left out unasked.
    if (capture.TimedOut()) {
      capture.Skip(name);
      continue;
    }
    capture.Begin(name);
    capture.End(Convert(named[static_cast<std::size_t>(found - names.begin())], typeTaker));
  }
  capture_ = nullptr;
  return capture.Finish();
}

}  // namespace kestrix
