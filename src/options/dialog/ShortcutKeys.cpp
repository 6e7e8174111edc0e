#include "options/dialog/ShortcutKeys.h"

#include <QKeySequence>

namespace kestrix {

namespace {

constexpr std::string_view KeypadPrefix = "Num+";

template <typename Predicate>
const TVirtualKey* FindKey(Predicate matches) {
  for (const TVirtualKey& key : VirtualKeys())
    if (matches(key)) return &key;
  return nullptr;
}

}  // namespace

QKeyCombination QtKeyOf(const TVirtualKey& key) {
  std::string_view name = key.Name;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if (name.size() > KeypadPrefix.size() && name.substr(0, KeypadPrefix.size()) == KeypadPrefix) {
    modifiers = Qt::KeypadModifier;
    name.remove_prefix(KeypadPrefix.size());
  }
  // Characters are their own Qt keys (letters upper-case); parsing "," or "+" as a key sequence
  // would read them as separators.
  if (name.size() == 1) {
    return QKeyCombination(modifiers, static_cast<Qt::Key>(QChar(name[0]).toUpper().unicode()));
  }
  const QKeySequence sequence = QKeySequence::fromString(
      QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
      QKeySequence::PortableText);
  return QKeyCombination(modifiers, sequence.isEmpty() ? Qt::Key_unknown : sequence[0].key());
}

std::optional<TShortcut> ShortcutOfKeyPress(QKeyCombination press) {
  const Qt::KeyboardModifiers modifiers = press.keyboardModifiers();
  if (modifiers & Qt::MetaModifier) return std::nullopt;
  Qt::Key qtKey = press.key();
  if (qtKey == Qt::Key_Backtab) qtKey = Qt::Key_Tab;   // Shift+Tab
  if (qtKey == Qt::Key_Enter) qtKey = Qt::Key_Return;  // the keypad's Enter
  const bool shift = modifiers & Qt::ShiftModifier;

  const TVirtualKey* found = nullptr;
  if (modifiers & Qt::KeypadModifier)
    found = FindKey([&](const TVirtualKey& key) {
      return QtKeyOf(key) == QKeyCombination(Qt::KeypadModifier, qtKey);
    });
  // With Shift a punctuation or digit key reports the character it types ("!" for "1").
  if (!found && shift)
    found = FindKey(
        [&](const TVirtualKey& key) { return key.Shifted != 0 && Qt::Key(key.Shifted) == qtKey; });
  // Keypad keys without Num Lock report the key they stand for (Home, Left ...).
  if (!found)
    found = FindKey([&](const TVirtualKey& key) { return QtKeyOf(key) == QKeyCombination(qtKey); });
  if (!found) return std::nullopt;

  TShortcut shortcut;
  shortcut.Key = found->Code;
  shortcut.Shift = shift;
  shortcut.Ctrl = modifiers & Qt::ControlModifier;
  shortcut.Alt = modifiers & Qt::AltModifier;
  return shortcut;
}

QString ShortcutText(const TShortcut& shortcut) {
  if (shortcut.Key == 0) return QStringLiteral("None");
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if (shortcut.Ctrl) modifiers |= Qt::ControlModifier;
  if (shortcut.Alt) modifiers |= Qt::AltModifier;
  if (shortcut.Shift) modifiers |= Qt::ShiftModifier;
  if (const TVirtualKey* key = FindVirtualKey(shortcut.Key)) {
    const QKeyCombination qtKey = QtKeyOf(*key);
    return QKeySequence(QKeyCombination(modifiers | qtKey.keyboardModifiers(), qtKey.key()))
        .toString(QKeySequence::NativeText);
  }
  const QString prefix = modifiers == Qt::NoModifier
                             ? QString()
                             : QKeySequence(QKeyCombination(modifiers, Qt::Key_A))
                                   .toString(QKeySequence::NativeText)
                                   .chopped(1);
  return prefix + QStringLiteral("Key 0x") +
         QString::number(shortcut.Key, 16).toUpper().rightJustified(2, u'0');
}

}  // namespace kestrix
