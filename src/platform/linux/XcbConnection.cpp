#include "platform/linux/XcbConnection.h"

#include <xcb/xcb.h>

#include <utility>

namespace kestrix {

TXcbConnection::TXcbConnection() {
  int screenNumber = 0;
  // Never null: a failed connection is an object in an error state, still to be disconnected.
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  screen_ = screens.data;
}

TXcbConnection::~TXcbConnection() { Reset(); }

TXcbConnection::TXcbConnection(TXcbConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      screen_(std::exchange(other.screen_, nullptr)) {}

TXcbConnection& TXcbConnection::operator=(TXcbConnection&& other) noexcept {
  if (this != &other) {
    Reset();
    connection_ = std::exchange(other.connection_, nullptr);
    screen_ = std::exchange(other.screen_, nullptr);
  }
  return *this;
}

bool TXcbConnection::Broken() const {
  return !connection_ || xcb_connection_has_error(connection_);
}

void TXcbConnection::Reset() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
  screen_ = nullptr;
}

}  // namespace kestrix
