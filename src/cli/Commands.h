#pragma once
// The commands of kbank. Each takes the arguments after its own name and returns the exit code;
// a failure prints one line starting with "kbank: " on stderr.
#include <string>
#include <vector>

namespace kestrix::cli {

using Args = std::vector<std::string>;

struct TCommand {
  const char* Name;
  const char* Usage;
  int (*Run)(const Args& args);
};

// Prints "kbank: <message>" on stderr and returns 1.
int Fail(const std::string& message);

int RunShow(const Args& args);
// An empty bank file; an existing one is refused.
int RunNew(const Args& args);
int RunCompress(const Args& args);
int RunDecompress(const Args& args);
int RunExport(const Args& args);
int RunImport(const Args& args);
int RunList(const Args& args);
// Every bank of the store; exit 0 when something was found, 1 when nothing, 2 on a usage error.
int RunFind(const Args& args);
// One clipboard's lock flag or name, through the bank header's locked merge; exit 1 with the
// refusal when another program (here or on another machine) is changing a shared bank.
int RunLock(const Args& args);
int RunUnlock(const Args& args);
int RunName(const Args& args);
// The commands that reach the desktop clipboard run in a program of their own, kbank-clipboard,
// so that the others start without loading the windowing libraries. kbank replaces itself with
// that program, found beside kbank or in ../libexec/kestrix/, handing on its whole command line.
int RunClipboardProgram(char** argv);

// The desktop clipboard into clipboard NUMBER of a bank, and back (in kbank-clipboard).
int RunCapture(const Args& args);
int RunPut(const Args& args);
// Like put, from a clipboard file handed over by the manager as it closes; the file is removed.
int RunServe(const Args& args);

}  // namespace kestrix::cli
