// wayland_key_client: a focused program of a Wayland session, for the launcher's tests. It maps a
// small window, which the compositor gives the keyboard, and tells on its standard output what
// the keys it gets do:
//   wayland_key_client [SELECTION]
// Ctrl+C offers SELECTION as the clipboard ("copied"), or, without one, does nothing ("nothing
// selected"); Ctrl+V reads the clipboard's text and prints "pasted TEXT". It prints "mapped" once
// its window is shown and "focused" when the keyboard comes to it, and runs until killed.
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Side = 64;
constexpr char Utf8Text[] = "text/plain;charset=utf-8";
constexpr char PlainText[] = "text/plain";

struct TClient {
  std::string Selection;
  bool HasSelection = false;
  wl_display* Display = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  wl_seat* Seat = nullptr;
  xdg_wm_base* WmBase = nullptr;
  wl_data_device_manager* DataManager = nullptr;
  wl_data_device* DataDevice = nullptr;
  wl_keyboard* Keyboard = nullptr;
  wl_surface* Surface = nullptr;
  wl_buffer* Buffer = nullptr;
  bool Mapped = false;
  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* State = nullptr;
  std::map<wl_data_offer*, std::vector<std::string>> OfferTypes;
  wl_data_offer* Clipboard = nullptr;
  wl_data_source* Source = nullptr;  // our own offer while it is the clipboard
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A white square in shared memory, so that the compositor has something to show.
wl_buffer* MakeBuffer(TClient& c) {
  const int stride = Side * 4, size = stride * Side;
  const int fd = memfd_create("wayland-key-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  std::memset(pixels, 0xff, static_cast<std::size_t>(size));
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(c.Shm, fd, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, Side, Side, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// --- our own offer -------------------------------------------------------------------------------
void SourceTarget(void*, wl_data_source*, const char*) {}
void SourceSend(void* data, wl_data_source*, const char*, std::int32_t fd) {
  const std::string& text = static_cast<TClient*>(data)->Selection;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  close(fd);
}
void SourceCancelled(void* data, wl_data_source* source) {
  auto* c = static_cast<TClient*>(data);
  if (c->Source == source) c->Source = nullptr;
  wl_data_source_destroy(source);
}
void SourceDropped(void*, wl_data_source*) {}
void SourceFinished(void*, wl_data_source*) {}
void SourceAction(void*, wl_data_source*, std::uint32_t) {}
const wl_data_source_listener SourceListener{SourceTarget,  SourceSend,     SourceCancelled,
                                             SourceDropped, SourceFinished, SourceAction};

void Copy(TClient& c, std::uint32_t serial) {
  if (!c.HasSelection) {
    Say("nothing selected");
    return;
  }
  wl_data_source* source = wl_data_device_manager_create_data_source(c.DataManager);
  wl_data_source_add_listener(source, &SourceListener, &c);
  wl_data_source_offer(source, Utf8Text);
  wl_data_source_offer(source, PlainText);
  wl_data_device_set_selection(c.DataDevice, source, serial);
  c.Source = source;
  wl_display_roundtrip(c.Display);
  Say("copied");
}

void Paste(TClient& c) {
  if (c.Source) {  // our own offer: reading it would wait for ourselves
    Say("pasted " + c.Selection);
    return;
  }
  if (!c.Clipboard) {
    Say("pasted nothing");
    return;
  }
  const std::vector<std::string>& types = c.OfferTypes[c.Clipboard];
  std::string type;
  for (const char* wanted : {Utf8Text, PlainText})
    for (const std::string& offered : types)
      if (type.empty() && offered == wanted) type = offered;
  if (type.empty()) {
    Say("pasted nothing");
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) return;
  wl_data_offer_receive(c.Clipboard, type.c_str(), fds[1]);
  close(fds[1]);
  wl_display_flush(c.Display);
  std::string text;
  char piece[4096];
  for (ssize_t got; (got = read(fds[0], piece, sizeof piece)) > 0;)
    text.append(piece, static_cast<std::size_t>(got));
  close(fds[0]);
  Say("pasted " + text);
}

// --- the clipboard offered to us -----------------------------------------------------------------
void OfferType(void* data, wl_data_offer* offer, const char* type) {
  static_cast<TClient*>(data)->OfferTypes[offer].push_back(type);
}
void OfferSourceActions(void*, wl_data_offer*, std::uint32_t) {}
void OfferAction(void*, wl_data_offer*, std::uint32_t) {}
const wl_data_offer_listener OfferListener{OfferType, OfferSourceActions, OfferAction};

void DeviceDataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
  wl_data_offer_add_listener(offer, &OfferListener, data);
}
void DeviceEnter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                 wl_data_offer*) {}
void DeviceLeave(void*, wl_data_device*) {}
void DeviceMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void DeviceDrop(void*, wl_data_device*) {}
void DeviceSelection(void* data, wl_data_device*, wl_data_offer* offer) {
  auto* c = static_cast<TClient*>(data);
  if (c->Clipboard && c->Clipboard != offer) {
    c->OfferTypes.erase(c->Clipboard);
    wl_data_offer_destroy(c->Clipboard);
  }
  c->Clipboard = offer;
}
const wl_data_device_listener DeviceListener{DeviceDataOffer, DeviceEnter, DeviceLeave,
                                             DeviceMotion,    DeviceDrop,  DeviceSelection};

// --- the keyboard --------------------------------------------------------------------------------
void KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                    std::uint32_t size) {
  auto* c = static_cast<TClient*>(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      xkb_keymap* keymap =
          xkb_keymap_new_from_string(c->Xkb, static_cast<const char*>(text),
                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      if (keymap) {
        if (c->State) xkb_state_unref(c->State);
        if (c->Keymap) xkb_keymap_unref(c->Keymap);
        c->Keymap = keymap;
        c->State = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { Say("focused"); }
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) { Say("unfocused"); }
void KeyboardKey(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
  auto* c = static_cast<TClient*>(data);
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !c->State) return;
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(c->State, key + 8);
  if (xkb_state_mod_name_is_active(c->State, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) <= 0)
    return;
  if (symbol == XKB_KEY_c) Copy(*c, serial);
  if (symbol == XKB_KEY_v) Paste(*c);
}
void KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                       std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  auto* c = static_cast<TClient*>(data);
  if (c->State) xkb_state_update_mask(c->State, depressed, latched, locked, 0, 0, group);
}
void KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener KeyboardListener{KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                            KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// The seat has a keyboard only once some keyboard exists: in a headless session, the launcher's.
void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto* c = static_cast<TClient*>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !c->Keyboard) {
    c->Keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->Keyboard, &KeyboardListener, c);
  }
}
const wl_seat_listener SeatListener{SeatCapabilities, nullptr};

// --- the window ----------------------------------------------------------------------------------
void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener{WmPing};

void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* c = static_cast<TClient*>(data);
  xdg_surface_ack_configure(surface, serial);
  if (!c->Buffer) c->Buffer = MakeBuffer(*c);
  wl_surface_attach(c->Surface, c->Buffer, 0, 0);
  wl_surface_commit(c->Surface);
  if (!c->Mapped) {
    c->Mapped = true;
    Say("mapped");
  }
}
const xdg_surface_listener SurfaceListener{SurfaceConfigure};
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener ToplevelListener{ToplevelConfigure, ToplevelClose, nullptr, nullptr};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto* c = static_cast<TClient*>(data);
  auto bind = [&](const wl_interface* type, std::uint32_t version) {
    return wl_registry_bind(registry, name, type, version);
  };
  if (std::strcmp(interface, "wl_compositor") == 0)
    c->Compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  else if (std::strcmp(interface, "wl_shm") == 0)
    c->Shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  else if (std::strcmp(interface, "wl_seat") == 0 && !c->Seat)
    c->Seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  else if (std::strcmp(interface, "xdg_wm_base") == 0)
    c->WmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
  else if (std::strcmp(interface, "wl_data_device_manager") == 0)
    c->DataManager =
        static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener RegistryListener{Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  TClient c;
  if (argc > 1) {
    c.Selection = argv[1];
    c.HasSelection = true;
  }
  c.Display = wl_display_connect(nullptr);
  if (!c.Display) {
    std::fprintf(stderr, "wayland_key_client: no Wayland display\n");
    return 1;
  }
  c.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry* registry = wl_display_get_registry(c.Display);
  wl_registry_add_listener(registry, &RegistryListener, &c);
  wl_display_roundtrip(c.Display);
  if (!c.Compositor || !c.Shm || !c.Seat || !c.WmBase || !c.DataManager) {
    std::fprintf(stderr, "wayland_key_client: the compositor lacks a needed global\n");
    return 1;
  }
  wl_seat_add_listener(c.Seat, &SeatListener, &c);
  xdg_wm_base_add_listener(c.WmBase, &WmBaseListener, &c);
  c.DataDevice = wl_data_device_manager_get_data_device(c.DataManager, c.Seat);
  wl_data_device_add_listener(c.DataDevice, &DeviceListener, &c);

  c.Surface = wl_compositor_create_surface(c.Compositor);
  xdg_surface* surface = xdg_wm_base_get_xdg_surface(c.WmBase, c.Surface);
  xdg_surface_add_listener(surface, &SurfaceListener, &c);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
  xdg_toplevel_add_listener(toplevel, &ToplevelListener, &c);
  xdg_toplevel_set_title(toplevel, "wayland_key_client");
  wl_surface_commit(c.Surface);

  while (wl_display_dispatch(c.Display) != -1) {
  }
  return 0;
}
