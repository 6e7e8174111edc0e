#include "platform/linux/X11GlobalKeys.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "platform/linux/Xcb.h"

namespace kestrix {

namespace {

constexpr std::uint32_t NumLockSym = 0xff7f;
constexpr std::uint32_t ControlLSym = 0xffe3;

bool KeyIsDown(const xcb_query_keymap_reply_t& keymap, std::uint8_t code) {
  return keymap.keys[code / 8] & (1u << (code % 8));
}

}  // namespace

void TX11GlobalKeys::TKeySymbolsFree::operator()(_XCBKeySymbols* symbols) const {
  xcb_key_symbols_free(symbols);
}

TX11GlobalKeys::TX11GlobalKeys() {
  if (!connection_.Connected()) return;
  xcb_connection_t* c = connection_.Get();
  XcbReply<xcb_test_get_version_reply_t> xtest(
      xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 1), nullptr));
  if (!xtest) {
    connection_.Reset();
    return;
  }
  root_ = connection_.Screen()->root;
  symbols_.reset(xcb_key_symbols_alloc(c));
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { ReadEvents(); });
}

// The key map and then the connection go with the members.
TX11GlobalKeys::~TX11GlobalKeys() {
  if (!connection_.Connected()) return;
  notifier_.reset();
  Ungrab();
}

void TX11GlobalKeys::SetOnActivated(std::function<void(int index)> onActivated) {
  onActivated_ = std::move(onActivated);
}

std::vector<std::uint8_t> TX11GlobalKeys::ModifierKeyCodes(std::uint16_t modifiers) const {
  std::vector<std::uint8_t> codes;
  XcbReply<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(
      connection_.Get(), xcb_get_modifier_mapping(connection_.Get()), nullptr));
  if (!map) return codes;
  const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(map.get());
  const int perModifier = map->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    if (!(modifiers & (1u << modifier))) continue;
    for (int i = 0; i < perModifier; ++i)
      if (std::uint8_t code = keys[modifier * perModifier + i]) codes.push_back(code);
  }
  return codes;
}

std::uint16_t TX11GlobalKeys::NumLockMask() const {
  const std::vector<std::uint8_t> numLock = KeyCodesOf(symbols_.get(), NumLockSym);
  for (int modifier = 3; modifier < 8; ++modifier)  // Mod1 to Mod5
    for (std::uint8_t code : ModifierKeyCodes(static_cast<std::uint16_t>(1u << modifier)))
      for (std::uint8_t lock : numLock)
        if (code == lock) return static_cast<std::uint16_t>(1u << modifier);
  return 0;
}

void TX11GlobalKeys::Ungrab() {
  for (const TGrabbed& g : grabbed_)
    xcb_ungrab_key(connection_.Get(), g.KeyCode, root_, g.Modifiers);
  grabbed_.clear();
  xcb_flush(connection_.Get());
}

std::vector<int> TX11GlobalKeys::Grab(const std::vector<TShortcutRequest>& shortcuts) {
  std::vector<int> held;
  if (!connection_.Connected()) return held;
  Ungrab();
  symbols_.reset(xcb_key_symbols_alloc(connection_.Get()));  // the map may have changed since
  const std::uint16_t numLock = NumLockMask();
  std::vector<std::uint16_t> locks = {0, XCB_MOD_MASK_LOCK};
  if (numLock)
    locks.insert(locks.end(), {numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)});
  for (int index = 0; index < static_cast<int>(shortcuts.size()); ++index) {
    const TKeyCombination& key = shortcuts[static_cast<std::size_t>(index)].Key;
    bool refused = false;
    for (std::uint8_t code : KeyCodesOf(symbols_.get(), key.KeySym)) {
      for (std::uint16_t lock : locks) {
        const std::uint16_t modifiers = key.XModifiers | lock;
        xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection_.Get(), 1, root_, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_.Get(), cookie));
            error) {
          refused = true;
        } else {
          grabbed_.push_back({code, modifiers, index});
        }
      }
    }
    if (refused) held.push_back(index);
  }
  xcb_flush(connection_.Get());
  // Key presses read while waiting for the replies above are handled now.
  QTimer::singleShot(0, notifier_.get(), [this] { ReadEvents(); });
  return held;
}

void TX11GlobalKeys::ReadEvents() {
  if (connection_.Broken()) {
    // The X server is gone, and the session with it; a dead socket would wake us for ever.
    notifier_->setEnabled(false);
    QCoreApplication::quit();
    return;
  }
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.Get())}) {
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || busy_) continue;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event.get());
    for (const TGrabbed& g : grabbed_) {
      if (g.KeyCode != press->detail || g.Modifiers != (press->state & 0xff)) continue;
      lastKeys_ = ModifierKeyCodes(g.Modifiers & ~(XCB_MOD_MASK_LOCK));
      lastKeys_.push_back(g.KeyCode);
      // The handler may grab anew, which changes grabbed_: the loop ends here.
      if (onActivated_) onActivated_(g.Index);
      break;
    }
  }
}

void TX11GlobalKeys::SetBusy(bool busy) {
  // Events that came in while a reply was awaited wait in the library's queue, where the
  // socket does not announce them: those of the busy time are dropped now, not found later.
  if (!busy && connection_.Connected()) ReadEvents();
  busy_ = busy;
}

void TX11GlobalKeys::WaitForRelease(int timeoutMs) {
  if (!connection_.Connected()) return;
  auto held = [this] {
    std::vector<std::uint8_t> down;
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_.Get(), xcb_query_keymap(connection_.Get()), nullptr));
    if (!keymap) return down;
    for (std::uint8_t code : lastKeys_)
      if (KeyIsDown(*keymap, code)) down.push_back(code);
    return down;
  };
  QEventLoop loop;
  QTimer tick;
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (held().empty()) loop.quit();
  });
  tick.start(10);
  if (!held().empty()) loop.exec();
  for (std::uint8_t code : held()) FakeKey(false, code);
  xcb_flush(connection_.Get());
}

void TX11GlobalKeys::StartedByCommand() {
  if (!connection_.Connected()) return;
  lastKeys_ =
      ModifierKeyCodes(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
}

void TX11GlobalKeys::FakeKey(bool press, std::uint8_t keyCode) {
  xcb_test_fake_input(connection_.Get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keyCode,
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void TX11GlobalKeys::SendCtrlKey(std::uint32_t keySym) {
  if (!connection_.Connected()) return;
  const auto control = KeyCodesOf(symbols_.get(), ControlLSym);
  const auto key = KeyCodesOf(symbols_.get(), keySym);
  if (control.empty() || key.empty()) return;
  FakeKey(true, control[0]);
  FakeKey(true, key[0]);
  FakeKey(false, key[0]);
  FakeKey(false, control[0]);
  xcb_flush(connection_.Get());
}

}  // namespace kestrix
