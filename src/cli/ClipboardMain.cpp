// kbank-clipboard: kbank's commands that reach the desktop clipboard. kbank runs it with its own
// command line, so it answers as kbank does.
#include <new>
#include <string>

#include "cli/Commands.h"
#include "store/ClipWriteLock.h"

int main(int argc, char** argv) {
  using namespace kestrix::cli;
  if (argc < 2) return Fail("kbank-clipboard is run by kbank");
  const std::string name = argv[1];
  const Args args(argv + 2, argv + argc);
  int (*run)(const Args&) = name == "capture" ? RunCapture
                            : name == "put"   ? RunPut
                            : name == "serve" ? RunServe
                                              : nullptr;
  if (!run) return Fail("unknown command \"" + name + "\"");
  // The clipboard locks of writers killed before (a capture of ours, the launcher's) go, as at
  // the manager's start: no runtime folder keeps them for good.
  if (run == RunCapture) kestrix::RemoveReleasedClipLocks();
  try {
    return run(args);
  } catch (const std::bad_alloc&) {
    return Fail(name + ": not enough memory");
  }
}
