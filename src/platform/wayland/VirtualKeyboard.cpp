#include "platform/wayland/VirtualKeyboard.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/UniqueFd.h"
#include "platform/wayland/WaylandConnection.h"

namespace kestrix {

namespace {

// Linux input codes are the keymap's key codes less this.
constexpr std::uint32_t EvdevOffset = 8;
constexpr std::uint32_t Pressed = WL_KEYBOARD_KEY_STATE_PRESSED;
constexpr std::uint32_t Released = WL_KEYBOARD_KEY_STATE_RELEASED;

std::uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

struct TVirtualKeyboard::TState {
  TWaylandConnection Connection;
  wl_seat* Seat = nullptr;
  zwp_virtual_keyboard_manager_v1* Manager = nullptr;
  zwp_virtual_keyboard_v1* Keyboard = nullptr;
  bool Ready = false;
  // The key code of each symbol at the first level of the keymap's first layout.
  std::map<std::uint32_t, std::uint32_t> Codes;
  std::uint32_t ControlMask = 0;

  // Compiles the keymap, notes where its keys are, and hands it to the compositor.
  bool UploadKeymap() {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) return false;
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    bool sent = false;
    if (keymap) {
      for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
           code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &symbols);
        for (int i = 0; i < count; ++i) Codes.emplace(symbols[i], code);
      }
      const xkb_mod_index_t control = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
      if (control != XKB_MOD_INVALID) ControlMask = 1u << control;
      char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
      if (text) {
        const std::size_t size = std::strlen(text) + 1;  // the compositor reads it with its end
        const TUniqueFd fd(memfd_create("kestrix-keymap", MFD_CLOEXEC));
        std::size_t written = 0;
        while (fd.IsOpen() && written < size) {
          const ssize_t put = write(fd.Get(), text + written, size - written);
          if (put <= 0) break;
          written += static_cast<std::size_t>(put);
        }
        if (written == size) {
          zwp_virtual_keyboard_v1_keymap(Keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.Get(),
                                         static_cast<std::uint32_t>(size));
          sent = true;
        }
        std::free(text);
      }
      xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return sent && ControlMask && Codes.count(XKB_KEY_Control_L);
  }

  void Key(std::uint32_t time, std::uint32_t code, std::uint32_t state) {
    zwp_virtual_keyboard_v1_key(Keyboard, time, code - EvdevOffset, state);
  }
};

TVirtualKeyboard::TVirtualKeyboard() : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.Seat = static_cast<wl_seat*>(s.Connection.Bind(wl_seat_interface, 1));
  s.Manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
      s.Connection.Bind(zwp_virtual_keyboard_manager_v1_interface, 1));
  if (!s.Seat || !s.Manager) return;
  s.Keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s.Manager, s.Seat);
  // A compositor that allows us no keyboard says so with an error on the connection.
  s.Ready = s.Keyboard && s.UploadKeymap() && wl_display_roundtrip(s.Connection.Display()) >= 0;
}

TVirtualKeyboard::~TVirtualKeyboard() {
  TState& s = *state_;
  if (s.Keyboard && !s.Connection.Broken()) zwp_virtual_keyboard_v1_destroy(s.Keyboard);
  if (s.Manager) zwp_virtual_keyboard_manager_v1_destroy(s.Manager);
  if (s.Seat) wl_seat_destroy(s.Seat);
}

bool TVirtualKeyboard::Available() const { return state_->Ready && !state_->Connection.Broken(); }

void TVirtualKeyboard::WaitForRelease(int) {}

void TVirtualKeyboard::SendCtrlKey(std::uint32_t keySym) {
  TState& s = *state_;
  if (!Available()) return;
  const auto key = s.Codes.find(keySym);
  if (key == s.Codes.end()) return;
  const std::uint32_t control = s.Codes.at(XKB_KEY_Control_L);
  const std::uint32_t time = NowMs();
  s.Key(time, control, Pressed);
  zwp_virtual_keyboard_v1_modifiers(s.Keyboard, s.ControlMask, 0, 0, 0);
  s.Key(time, key->second, Pressed);
  s.Key(time + 1, key->second, Released);
  s.Key(time + 1, control, Released);
  zwp_virtual_keyboard_v1_modifiers(s.Keyboard, 0, 0, 0, 0);
  // The keys are on their way once the compositor has answered after them.
  wl_display_roundtrip(s.Connection.Display());
}

}  // namespace kestrix
