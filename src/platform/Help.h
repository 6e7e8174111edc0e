#pragma once
// The help, shown at a context number.
#include <string>
#include <utility>

namespace kestrix {

// Context numbers the program's commands open the help at.
inline constexpr int HelpContextMain = 230;
inline constexpr int HelpContextManager = 330;
inline constexpr int HelpContextBankInfo = 340;
inline constexpr int HelpContextExport = 380;
inline constexpr int HelpContextSettings = 390;

class IHelp {
 public:
  virtual ~IHelp() = default;
  // Shows the help topic of `context`. A missing help file is reported to the user.
  virtual void ShowHelp(int context) = 0;
};

class IDialogs;
class IShell;

// The HTML help in `filesDir` + "HELP/", opened at the context's anchor in the user's browser.
// The help pages are program files: `filesDir` is the program's, not the user data's.
class THtmlHelp : public IHelp {
 public:
  THtmlHelp(std::string filesDir, IShell& shell, IDialogs& dialogs)
      : filesDir_(std::move(filesDir)), shell_(shell), dialogs_(dialogs) {}
  // A missing help file, or no browser, is reported in an "Error" box.
  void ShowHelp(int context) override;

 private:
  std::string filesDir_;
  IShell& shell_;
  IDialogs& dialogs_;
};

// AppDir + "HELP/kestrix.html".
std::string HelpFilePath(const std::string& appDir);
// The anchor of a context in the help file: "context-230".
std::string HelpAnchor(int context);
// "file://" URL of the help file at the context's anchor (path percent-encoded).
std::string HelpUrl(const std::string& appDir, int context);

}  // namespace kestrix
