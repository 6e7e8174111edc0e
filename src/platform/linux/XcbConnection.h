#pragma once
// A connection of our own to the X server: connected and checked once, disconnected when it
// goes, whatever path leaves the scope.
struct xcb_connection_t;
struct xcb_screen_t;

namespace kestrix {

class TXcbConnection {
 public:
  // Connects to the display named by DISPLAY. Connected() tells whether that worked and the
  // server has the screen that DISPLAY names.
  TXcbConnection();
  ~TXcbConnection();
  TXcbConnection(TXcbConnection&& other) noexcept;
  TXcbConnection& operator=(TXcbConnection&& other) noexcept;
  TXcbConnection(const TXcbConnection&) = delete;
  TXcbConnection& operator=(const TXcbConnection&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  // Null when not connected.
  xcb_connection_t* Get() const { return connection_; }
  // The screen that DISPLAY names; null when not connected.
  xcb_screen_t* Screen() const { return screen_; }
  // True when not connected, or when the connection has broken since.
  bool Broken() const;
  // Disconnects now (a connection is given up as a whole).
  void Reset();

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace kestrix
