#pragma once
// Doubles of the host services for tests: a scripted standard clipboard, change notices,
// launcher notices, shell and help, and TTestPlatform bundling them with TScriptedDialogs.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/ScriptedDialogs.h"

namespace kestrix::test {

// A clipboard with the rules of the numbered-format clipboard: Empty drops everything at once,
// SetData appends (or replaces a format already set), formats enumerate in the order set.
class TScriptedClipboard : public IClipboard {
 public:
  struct TEntry {
    std::uint32_t Format;
    THandle Data;  // none: the format is listed but its data is not handed out
  };
  std::vector<TEntry> Contents;
  TFormatRegistry Registry;
  bool OpenFails = false;
  bool IsOpen = false;
  // When set, the window reads through this in the background instead of through Open.
  TSnapshotReader Reader;
  // "Open", "Close", "Empty", "Register NAME", "Set N", "Get N": the calls in order.
  std::vector<std::string> Calls;

  // Puts a format on the clipboard from outside, as another program would.
  void Offer(std::uint32_t format, const std::string& bytes) {
    Contents.push_back({format, THandle::FromBytes(bytes.data(), bytes.size())});
  }
  void OfferRegistered(const std::string& name, const std::string& bytes) {
    Offer(Registry.Register(name), bytes);
  }
  // A format listed without data.
  void OfferWithoutData(std::uint32_t format) { Contents.push_back({format, THandle()}); }

  // The bytes of a format now on the clipboard, empty when it is not there.
  std::string Bytes(std::uint32_t format) const {
    for (const auto& entry : Contents)
      if (entry.Format == format && entry.Data)
        return std::string(entry.Data.Bytes().begin(), entry.Data.Bytes().end());
    return {};
  }
  std::vector<std::uint32_t> Formats() const {
    std::vector<std::uint32_t> formats;
    for (const auto& entry : Contents) formats.push_back(entry.Format);
    return formats;
  }

  TSnapshotReader SnapshotReader() override { return Reader; }

  bool Open() override {
    Calls.push_back("Open");
    if (OpenFails || IsOpen) return false;
    IsOpen = true;
    return true;
  }
  void Close() override {
    Calls.push_back("Close");
    IsOpen = false;
  }
  bool Empty() override {
    Calls.push_back("Empty");
    if (!IsOpen) return false;
    Contents.clear();
    return true;
  }
  int CountFormats() override { return static_cast<int>(Contents.size()); }
  std::uint32_t EnumFormats(std::uint32_t previous) override {
    if (!IsOpen) return 0;
    if (previous == 0) return Contents.empty() ? 0 : Contents.front().Format;
    for (std::size_t i = 0; i + 1 < Contents.size(); ++i)
      if (Contents[i].Format == previous) return Contents[i + 1].Format;
    return 0;
  }
  std::string FormatName(std::uint32_t format) override { return Registry.NameOf(format); }
  std::uint32_t RegisterFormat(const std::string& name) override {
    Calls.push_back("Register " + name);
    return Registry.Register(name);
  }
  bool IsFormatAvailable(std::uint32_t format) override {
    for (const auto& entry : Contents)
      if (entry.Format == format) return true;
    return false;
  }
  THandle GetData(std::uint32_t format) override {
    Calls.push_back("Get " + std::to_string(format));
    if (!IsOpen) return THandle();
    for (const auto& entry : Contents)
      if (entry.Format == format) return entry.Data;
    return THandle();
  }
  bool SetData(std::uint32_t format, THandle block) override {
    Calls.push_back("Set " + std::to_string(format));
    if (!IsOpen) return false;
    for (auto& entry : Contents)
      if (entry.Format == format) {
        entry.Data = std::move(block);
        return true;
      }
    Contents.push_back({format, std::move(block)});
    return true;
  }
};

// Change notices on demand: Fire() delivers one, as a change of the desktop clipboard would.
class TScriptedClipboardWatcher : public IClipboardWatcher {
 public:
  struct TSent {
    TWindowId Target;
    std::uint32_t Message;
    std::uintptr_t WParam, LParam;
  };
  TWindowId JoinReturns = 0;  // the next viewer the join reports
  std::vector<TSent> Sent;
  std::vector<std::pair<TWindowId, TWindowId>> Left;  // (self, next) of each Leave
  bool Joined() const { return static_cast<bool>(onDraw_); }

  void Fire() {
    if (onDraw_) onDraw_();
  }

  TWindowId Join(TWindowId, std::function<void()> onDrawClipboard) override {
    onDraw_ = std::move(onDrawClipboard);
    return JoinReturns;
  }
  void Leave(TWindowId self, TWindowId next) override {
    Left.emplace_back(self, next);
    onDraw_ = nullptr;
  }
  void Send(TWindowId target, std::uint32_t message, std::uintptr_t wParam,
            std::uintptr_t lParam) override {
    Sent.push_back({target, message, wParam, lParam});
  }

 private:
  std::function<void()> onDraw_;
};

class TScriptedLauncherNotices : public ILauncherNotices {
 public:
  struct TPost {
    std::uint32_t Message;
    std::uintptr_t WParam;
    std::intptr_t LParam;
  };
  std::vector<std::string> Registered;
  std::vector<TPost> Posts;

  std::uint32_t RegisterMessage(const std::string& name) override {
    Registered.push_back(name);
    return 0xC100;
  }
  void PostBroadcast(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    Posts.push_back({message, wParam, lParam});
  }
};

// A process that ends after a given number of waiting steps.
class TScriptedProcess : public IProcess {
 public:
  explicit TScriptedProcess(int stepsToRun, int* stepsWaited = nullptr)
      : stepsLeft_(stepsToRun), stepsWaited_(stepsWaited) {}
  bool Finished() override { return stepsLeft_ <= 0; }
  bool WaitFor(int) override {
    if (stepsWaited_) ++*stepsWaited_;
    if (stepsLeft_ > 0) --stepsLeft_;
    return stepsLeft_ <= 0;
  }

 private:
  int stepsLeft_;
  int* stepsWaited_;
};

// Records what was started or opened. A started process runs for `ProcessSteps` waiting steps;
// `StartFails` / `OpenFails` make starting fail.
class TScriptedShell : public IShell {
 public:
  std::vector<std::string> Started;  // "program|file"
  std::vector<std::string> Opened;   // documents
  std::vector<std::string> Urls;
  bool StartFails = false;
  bool OpenFails = false;
  int ProcessSteps = 1;
  int StepsWaited = 0;
  // Runs when a program or document is started, e.g. to change the file as an editor would.
  std::function<void(const std::string& file)> OnStart;

  std::unique_ptr<IProcess> StartProgram(const std::string& program,
                                         const std::string& file) override {
    Started.push_back(program + "|" + file);
    if (StartFails) return nullptr;
    if (OnStart) OnStart(file);
    return std::make_unique<TScriptedProcess>(ProcessSteps, &StepsWaited);
  }
  std::unique_ptr<IProcess> OpenDocument(const std::string& file) override {
    Opened.push_back(file);
    if (OpenFails) return nullptr;
    if (OnStart) OnStart(file);
    return std::make_unique<TScriptedProcess>(ProcessSteps, &StepsWaited);
  }
  bool OpenUrl(const std::string& url) override {
    Urls.push_back(url);
    return true;
  }

  // Whether the started program finds another process of itself running; "program|file" asked.
  bool AlreadyRunning = false;
  std::vector<std::string> RunningAsked;
  bool ProgramAlreadyRunning(const std::string& program, const std::string& file) override {
    RunningAsked.push_back(program + "|" + file);
    return AlreadyRunning;
  }

  // The trash: files are moved into `TrashDir`; without one the trash refuses every file.
  std::string TrashDir;
  std::vector<std::string> Trashed;  // the paths moved there, in order
  bool MoveToTrash(const std::string& path, std::string& trashedAs) override {
    if (TrashDir.empty()) return false;
    trashedAs = TrashDir + path.substr(path.rfind('/') + 1);
    if (std::rename(path.c_str(), trashedAs.c_str()) != 0) return false;
    Trashed.push_back(path);
    return true;
  }
};

class TScriptedHelp : public IHelp {
 public:
  std::vector<int> Shown;
  void ShowHelp(int context) override { Shown.push_back(context); }
};

// Every double, and the TPlatform over them.
struct TTestPlatform {
  TScriptedDialogs Dialogs;
  TScriptedClipboard Clipboard;
  TScriptedClipboardWatcher ClipboardWatcher;
  TScriptedLauncherNotices Launcher;
  TScriptedShell Shell;
  TScriptedHelp Help;
  TPlatform Platform{Dialogs, Clipboard, ClipboardWatcher, Launcher, Shell, Help};
};

}  // namespace kestrix::test
