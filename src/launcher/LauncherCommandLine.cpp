#include "launcher/LauncherCommandLine.h"

#include "store/BankFormat.h"

namespace kestrix {

namespace {

struct TNamedAction {
  TLauncherAction Action;
  const char* Name;      // between a command and the running launcher
  const char* MenuWord;  // after --menu; null for the numbered actions
  const char* Description;
};

constexpr TNamedAction Actions[] = {
    {TLauncherAction::Paste, "paste", "paste", "Paste menu"},
    {TLauncherAction::Copy, "copy", "copy", "Copy menu"},
    {TLauncherAction::CopyEmpty, "copy-empty", "copy-empty", "Copy into the first empty clipboard"},
    {TLauncherAction::Card, "card", "card", "Personal card menu"},
    {TLauncherAction::BankChange, "banks", "banks", "Banks menu"},
    {TLauncherAction::PasteNumber, "paste-number", nullptr, "Paste clipboard "},
    {TLauncherAction::CopyNumber, "copy-number", nullptr, "Copy into clipboard "},
    {TLauncherAction::History, "history", "history", "History menu"},
};

TLauncherRequest UsageError(std::string error) {
  TLauncherRequest request;
  request.Kind = TLauncherRequest::Usage;
  request.Error = std::move(error);
  return request;
}

// A clipboard number: one digit, 0 to 9.
std::optional<int> ClipNumber(const std::string& text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + MaxClips - 1) return std::nullopt;
  return text[0] - '0';
}

}  // namespace

TLauncherRequest ParseLauncherArguments(const std::vector<std::string>& arguments) {
  TLauncherRequest request;
  bool chosen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      if (argument.size() > 1 && argument[0] == '-') {
        // The toolkit's own options; those taking a value take the next argument too.
        if (argument == "-platform" || argument == "-display" || argument == "-style") ++i;
        continue;
      }
      return UsageError("unexpected argument \"" + argument + "\"");
    }
    if (chosen) return UsageError("only one command at a time");
    chosen = true;
    auto value = [&]() -> const std::string* {
      return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
    };
    if (argument == "--paste" || argument == "--copy") {
      const std::string* text = value();
      const std::optional<int> number = text ? ClipNumber(*text) : std::nullopt;
      if (!number) return UsageError(argument + " needs a clipboard number from 0 to 9");
      request.Kind = TLauncherRequest::Act;
      request.Action =
          argument == "--paste" ? TLauncherAction::PasteNumber : TLauncherAction::CopyNumber;
      request.Number = *number;
    } else if (argument == "--menu") {
      const std::string* word = value();
      bool known = false;
      for (const TNamedAction& action : Actions) {
        if (word && action.MenuWord && *word == action.MenuWord) {
          request.Kind = TLauncherRequest::Act;
          request.Action = action.Action;
          known = true;
        }
      }
      if (!known)
        return UsageError("--menu needs one of paste, copy, copy-empty, card, banks, history");
    } else if (argument == "--status") {
      request.Kind = TLauncherRequest::Status;
    } else if (argument == "--bind-gnome-shortcuts") {
      request.Kind = TLauncherRequest::BindGnome;
    } else if (argument == "--unbind-gnome-shortcuts") {
      request.Kind = TLauncherRequest::UnbindGnome;
    } else if (argument == "--help") {
      request.Kind = TLauncherRequest::Help;
    } else {
      return UsageError("unknown option \"" + argument + "\"");
    }
  }
  return request;
}

std::string LauncherUsage() {
  return "Usage: kestrix                  start the launcher (one per user)\n"
         "       kestrix --paste N        paste clipboard N of the current bank (0-9)\n"
         "       kestrix --copy N         copy the selection into clipboard N (0-9)\n"
         "       kestrix --menu WHICH     open a menu: paste, copy, copy-empty, card, banks,\n"
         "                                history\n"
         "       kestrix --status         list the launcher's shortcuts and who holds them\n"
         "       kestrix --bind-gnome-shortcuts    bind the shortcuts' commands in GNOME\n"
         "       kestrix --unbind-gnome-shortcuts  remove those bindings again\n"
         "The commands act in the focused program as the launcher's shortcuts do; with no\n"
         "launcher running they start it first. Bind them to keys in the desktop's keyboard\n"
         "settings where the launcher cannot take keys itself.\n";
}

std::string ActionName(TLauncherAction action) {
  for (const TNamedAction& named : Actions)
    if (named.Action == action) return named.Name;
  return {};
}

std::optional<TLauncherAction> ActionNamed(std::string_view name) {
  for (const TNamedAction& named : Actions)
    if (name == named.Name) return named.Action;
  return std::nullopt;
}

std::string ActionDescription(TLauncherAction action, int number) {
  for (const TNamedAction& named : Actions) {
    if (named.Action != action) continue;
    if (action == TLauncherAction::PasteNumber || action == TLauncherAction::CopyNumber)
      return named.Description + std::to_string(number);
    return named.Description;
  }
  return {};
}

}  // namespace kestrix
