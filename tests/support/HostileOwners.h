#pragma once
// Owners of the desktop clipboard that never answer some of their types, for the tests of every
// program that captures it (kbank capture, the manager's Paste, the launcher's copy), on X11
// (tests/support/SelectionServer.cpp) and under Wayland (tests/support/DataControlOffer.cpp).
// Each case says what a capture must store and name; the tests run with a deadline of a second and
// a half (HostileOwnerTimeout), which every case may use up once, never twice.
#include <QString>
#include <QStringList>

#include <fstream>
#include <string>
#include <vector>

namespace kestrix::test {

struct TOwnedType {
  std::string Type;
  std::string Bytes;    // what it answers, unless
  bool Silent = false;  // it never answers
};

struct THostileOwner {
  std::string Name;
  std::vector<TOwnedType> Types;  // in the owner's order
  std::string Text;               // the text stored; empty: the clipboard cannot be read
  std::vector<std::string> LeftOut;
};

inline constexpr char HostileOwnerTimeout[] = "1.5";
// One deadline and room for a loaded machine, below two.
inline constexpr double HostileOwnerSeconds = 2.9;

inline std::vector<THostileOwner> HostileOwners() {
  return {
      {"three silent types before the text",
       {{"application/x-one", "", true},
        {"application/x-two", "", true},
        {"application/x-three", "", true},
        {"text/plain", "kept"}},
       "kept",
       {"application/x-one", "application/x-two (not read)", "application/x-three (not read)"}},
      {"a silent HTML page before the text and another type",
       {{"text/html", "", true}, {"application/x-after", "after"}, {"text/plain", "kept"}},
       "kept",
       {"text/html", "application/x-after (not read)"}},
      {"the text itself silent",
       {{"application/x-first", "first"}, {"text/plain", "", true}},
       "",
       {"text/plain", "application/x-first (not read)"}},
  };
}

// The arguments of selection_server (`x11`) or data_control_offer for the owner, its answers
// written as files into `dir`.
inline QStringList HostileOwnerArguments(const THostileOwner& owner, const std::string& dir,
                                         bool x11) {
  QStringList arguments;
  int n = 0;
  for (const TOwnedType& type : owner.Types) {
    const std::string file = dir + "/owned-" + std::to_string(n++);
    std::ofstream(file, std::ios::binary) << type.Bytes;
    std::string argument = type.Type + "=";
    if (!type.Silent)
      argument += file;
    else
      argument += x11 ? file + "@-1" : "never";
    arguments << QString::fromStdString(argument);
  }
  return arguments;
}

}  // namespace kestrix::test
