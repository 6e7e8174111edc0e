#include "options/VirtualKeys.h"

#include <array>

namespace kestrix {

namespace {

// Names of the generated rows, so that their string_views point at static storage.
constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view Digits = "0123456789";
constexpr std::string_view DigitShifted = ")!@#$%^&*(";
constexpr std::string_view KeypadDigits[10] = {"Num+0", "Num+1", "Num+2", "Num+3", "Num+4",
                                               "Num+5", "Num+6", "Num+7", "Num+8", "Num+9"};
constexpr std::string_view FunctionKeys[24] = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

constexpr TVirtualKey NamedKeys[] = {
    {0x08, 0xff08, "Backspace", 0},
    {0x09, 0xff09, "Tab", 0},
    {0x0D, 0xff0d, "Return", 0},
    {0x13, 0xff13, "Pause", 0},
    {0x1B, 0xff1b, "Esc", 0},
    {0x20, 0x0020, "Space", 0},
    {0x21, 0xff55, "PgUp", 0},
    {0x22, 0xff56, "PgDown", 0},
    {0x23, 0xff57, "End", 0},
    {0x24, 0xff50, "Home", 0},
    {0x25, 0xff51, "Left", 0},
    {0x26, 0xff52, "Up", 0},
    {0x27, 0xff53, "Right", 0},
    {0x28, 0xff54, "Down", 0},
    {0x2D, 0xff63, "Ins", 0},
    {0x2E, 0xffff, "Del", 0},
    // the numeric keypad's operators
    {0x6A, 0xffaa, "Num+*", 0},
    {0x6B, 0xffab, "Num++", 0},
    {0x6C, 0xffac, "Num+,", 0},
    {0x6D, 0xffad, "Num+-", 0},
    {0x6E, 0xffae, "Num+.", 0},
    {0x6F, 0xffaf, "Num+/", 0},
    // the punctuation keys, named by their US-layout symbols
    {0xBA, 0x003b, ";", ':'},
    {0xBB, 0x003d, "=", '+'},
    {0xBC, 0x002c, ",", '<'},
    {0xBD, 0x002d, "-", '_'},
    {0xBE, 0x002e, ".", '>'},
    {0xBF, 0x002f, "/", '?'},
    {0xC0, 0x0060, "`", '~'},
    {0xDB, 0x005b, "[", '{'},
    {0xDC, 0x005c, "\\", '|'},
    {0xDD, 0x005d, "]", '}'},
    {0xDE, 0x0027, "'", '"'},
    // the extra key of 102-key keyboards; its shifted ">" is the US layout's Shift+"."
    {0xE2, 0x003c, "<", 0},
};

constexpr std::size_t KeyCount = std::size(NamedKeys) + 26 + 10 + 10 + 24;

constexpr std::array<TVirtualKey, KeyCount> BuildTable() {
  std::array<TVirtualKey, KeyCount> table{};
  std::size_t n = 0;
  for (const TVirtualKey& key : NamedKeys) table[n++] = key;
  for (std::uint16_t i = 0; i < 26; ++i)  // letters: code 'A'..., keysym 'a'...
    table[n++] = {static_cast<std::uint16_t>('A' + i), 0x61u + i, Letters.substr(i, 1), 0};
  for (std::uint16_t i = 0; i < 10; ++i)
    table[n++] = {static_cast<std::uint16_t>('0' + i), 0x30u + i, Digits.substr(i, 1),
                  DigitShifted[i]};
  for (std::uint16_t i = 0; i < 10; ++i)
    table[n++] = {static_cast<std::uint16_t>(0x60 + i), 0xffb0u + i, KeypadDigits[i], 0};
  for (std::uint16_t i = 0; i < 24; ++i)
    table[n++] = {static_cast<std::uint16_t>(0x70 + i), 0xffbeu + i, FunctionKeys[i], 0};
  return table;
}

constexpr std::array<TVirtualKey, KeyCount> Table = BuildTable();

}  // namespace

std::span<const TVirtualKey> VirtualKeys() { return Table; }

const TVirtualKey* FindVirtualKey(int code) {
  for (const TVirtualKey& key : Table)
    if (key.Code == code) return &key;
  return nullptr;
}

const TVirtualKey* FindVirtualKeyBySym(std::uint32_t keySym) {
  if (keySym >= 'A' && keySym <= 'Z') keySym += 'a' - 'A';
  for (const TVirtualKey& key : Table)
    if (key.KeySym == keySym) return &key;
  return nullptr;
}

}  // namespace kestrix
