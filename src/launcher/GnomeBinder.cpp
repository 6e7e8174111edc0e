#include "launcher/GnomeBinder.h"

#include <QProcess>
#include <QStringList>

#include "launcher/GnomeShortcuts.h"
#include "platform/wayland/ShortcutTrigger.h"

namespace kestrix {

namespace {

constexpr int GSettingsWaitMs = 10000;

struct TGSettingsRun {
  bool Ok = false;
  std::string Out, Err;
};

TGSettingsRun GSettings(const QStringList& arguments) {
  QProcess process;
  process.start("gsettings", arguments);
  TGSettingsRun run;
  if (!process.waitForStarted(GSettingsWaitMs)) {
    run.Err = "gsettings could not be started";
    return run;
  }
  process.waitForFinished(GSettingsWaitMs);
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().trimmed().toStdString();
  run.Ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return run;
}

QString Relocated(const std::string& path) {
  return QString("%1:%2").arg(GnomeCustomKeybindingSchema, QString::fromStdString(path));
}

}  // namespace

std::string ChangeGnomeShortcuts(const TOptionsRecord& options, const std::string& program,
                                 bool bind, bool history) {
  const TGSettingsRun list = GSettings({"get", GnomeMediaKeysSchema, GnomeCustomKeybindingsKey});
  if (!list.Ok) return "cannot read GNOME's custom keybindings: " + list.Err;
  bool parsed = false;
  const std::vector<std::string> paths = ParseGSettingsStrings(list.Out, parsed);
  if (!parsed) return "cannot read GNOME's custom keybindings: " + list.Out;

  // Ours from an earlier binding go first, whatever keys they had.
  for (const std::string& path : paths) {
    if (path.rfind(GnomeKestrixPathPrefix, 0) != 0) continue;
    const TGSettingsRun reset = GSettings({"reset-recursively", Relocated(path)});
    if (!reset.Ok) return "cannot remove the keybinding " + path + ": " + reset.Err;
  }
  std::vector<std::string> newList = WithoutOurBindings(paths);
  if (bind) {
    const std::vector<TLauncherShortcut> shortcuts = LauncherShortcuts(options, history);
    std::vector<std::string> keyNames;
    for (const TLauncherShortcut& shortcut : shortcuts)
      keyNames.push_back(KeySymName(shortcut.Key.KeySym));
    const std::vector<TGnomeBinding> bindings = GnomeBindings(shortcuts, keyNames, program);
    for (const TGnomeBinding& binding : bindings) {
      for (const auto& [key, value] :
           {std::pair{"name", binding.Name}, std::pair{"command", binding.Command},
            std::pair{"binding", binding.Binding}}) {
        const TGSettingsRun set = GSettings(
            {"set", Relocated(binding.Path), key, QString::fromStdString(GSettingsString(value))});
        if (!set.Ok) return "cannot write the keybinding " + binding.Path + ": " + set.Err;
      }
    }
    newList = WithOurBindings(paths, bindings);
  }
  const TGSettingsRun set = GSettings({"set", GnomeMediaKeysSchema, GnomeCustomKeybindingsKey,
                                       QString::fromStdString(GSettingsStrings(newList))});
  if (!set.Ok) return "cannot write GNOME's custom keybindings: " + set.Err;
  return {};
}

}  // namespace kestrix
