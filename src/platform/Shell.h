#pragma once
// Processes and the shell: start an editor on a file, open a document with its associated
// program, wait for either, open a web address, move a file to the trash.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrix {

// A started child process.
class IProcess {
 public:
  virtual ~IProcess() = default;
  // True once the process has ended (it is reaped then).
  virtual bool Finished() = 0;
  // Waits up to `milliseconds`; true when the process has ended.
  virtual bool WaitFor(int milliseconds) = 0;
};

class IShell {
 public:
  virtual ~IShell() = default;

  // Starts the editor field `program` on `file`: a field naming an executable file runs as it
  // stands, any other is split into words as a shell would (quotes and backslashes, no
  // expansion); the file is added as one more word. Null when it cannot be started.
  virtual std::unique_ptr<IProcess> StartProgram(const std::string& program,
                                                 const std::string& file) = 0;
  // Opens `file` with the program associated with its type, started as our own child.
  // Null when there is no association or it cannot be started.
  virtual std::unique_ptr<IProcess> OpenDocument(const std::string& file) = 0;
  // Whether a process of this user already runs the program that StartProgram(program, file)
  // would start, or OpenDocument(file) for an empty `program`. Such a program may hand the file
  // to the process that runs and end at once.
  virtual bool ProgramAlreadyRunning(const std::string& program, const std::string& file) = 0;
  // Opens a web address (or a file URL) in the user's browser; false when nothing opened it.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Moves a file to the desktop's trash, from where the user can bring it back; `trashedAs`
  // receives its path there. False when the trash cannot take it.
  virtual bool MoveToTrash(const std::string& path, std::string& trashedAs) = 0;
};

// Waits for `process` in steps of 100 ms, calling `betweenSteps` after each step that did not
// see it end (the window handles its pending events there). Stops waiting, and returns false,
// once `giveUp` says so; the process goes on.
bool WaitForProcess(IProcess& process, const std::function<void()>& betweenSteps,
                    const std::function<bool()>& giveUp = {});

}  // namespace kestrix
