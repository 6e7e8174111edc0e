// kbank: the command-line companion of the manager, over the same bank store.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "cli/Commands.h"

namespace kestrix::cli {

namespace {
const TCommand Commands[] = {
    {"show", "show BANKFILE [--json]", RunShow},
    {"new", "new BANKFILE [--protected LOGIN PASSWORD] [--access pcm]", RunNew},
    {"compress", "compress SRC DST", RunCompress},
    {"decompress", "decompress SRC DST", RunDecompress},
    {"export", "export ARCHIVE BANKFILE...", RunExport},
    {"import", "import ARCHIVE DIR", RunImport},
    {"list", "list ARCHIVE [--json]", RunList},
    {"lock", "lock BANKFILE N  (locks clipboard N)", RunLock},
    {"unlock", "unlock BANKFILE N", RunUnlock},
    {"name", "name BANKFILE N TEXT  (names clipboard N)", RunName},
    {"find", "find TEXT [--json]  (every bank of the store; exit 1 when nothing is found)",
     RunFind},
#ifdef KBANK_CLIPBOARD
    // No Run: these are the clipboard program's (RunClipboardProgram).
    {"capture", "capture BANKFILE NUMBER", nullptr},
    {"put", "put BANKFILE NUMBER", nullptr},
    {"serve", "serve CLIPFILE  (puts a clipboard file's formats and removes the file)", nullptr},
#endif
};

std::string UsageText() {
  std::string text = "usage:";
  for (const auto& command : Commands) text += std::string("\n  kbank ") + command.Usage;
  return text + "\n  kbank --help\n  kbank --version\n";
}

int Usage() {
  std::cerr << UsageText();
  return 1;
}
}  // namespace

}  // namespace kestrix::cli

int main(int argc, char** argv) {
  using namespace kestrix::cli;
  if (argc < 2) return Usage();
  std::string name = argv[1];
  if (name == "--help") {
    std::cout << UsageText();
    return 0;
  }
  if (name == "--version") {
    std::cout << "kbank " KESTRIX_VERSION "\n";
    return 0;
  }
  Args args(argv + 2, argv + argc);
  for (const auto& command : Commands) {
    if (name != command.Name) continue;
    if (!command.Run) return RunClipboardProgram(argv);
    try {
      return command.Run(args);
    } catch (const std::bad_alloc&) {
      // Sizes come from the files given: a hostile one may ask for more than there is.
      return Fail(name + ": not enough memory");
    }
  }
  Fail("unknown command \"" + name + "\"");
  return Usage();
}
