#include "platform/linux/LinuxShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <optional>

#include "platform/DesktopEntry.h"
#include "platform/EditorCommand.h"
#include "platform/EditorPrograms.h"
#include "platform/ForwardingPage.h"
#include "platform/Process.h"
#include "platform/RunningPrograms.h"
#include "platform/ShellFolders.h"

namespace kestrix {

std::unique_ptr<IProcess> TLinuxShell::StartProgram(const std::string& program,
                                                    const std::string& file) {
  return StartProgramOnFile(program, file);
}

std::string DefaultDesktopIdFor(const std::string& mimeType) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QString::fromStdString(mimeType)});
  if (!query.waitForStarted(2000)) return {};
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return {};
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  return QString::fromUtf8(query.readAllStandardOutput())
      .trimmed()
      .section('\n', 0, 0)
      .toStdString();
}

namespace {

struct TDocumentCommand {
  std::vector<std::string> Words;
  std::string WorkingDir;
};

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

// What opens `file`: the program of the XDG MIME associations for its type, through `xdg-mime
// query default` and that desktop entry's Exec line.
std::optional<TDocumentCommand> DocumentCommand(const std::string& file) {
  QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile(QString::fromStdString(file));
  // An association may be kept under another name of the type ("text/rtf" for RTF).
  std::string entryPath;
  for (const QString& name : QStringList{type.name()} + type.aliases()) {
    entryPath = FindDesktopFile(DefaultDesktopIdFor(name.toStdString()), ApplicationFolders());
    if (!entryPath.empty()) break;
  }
  if (entryPath.empty()) return std::nullopt;
  auto entry = ReadDesktopEntry(entryPath);
  if (!entry || entry->Type != "Application" || entry->Exec.empty()) return std::nullopt;
  auto words = ExpandExec(entry->Exec, file, entry->Name, entry->Icon, entryPath);
  if (!words || words->empty()) return std::nullopt;
  // A program that needs a terminal (a console editor) gets one: started without it, it would
  // end at once with an input error.
  if (entry->Terminal) {
    const std::string terminal = TerminalProgram(SearchPath());
    if (!terminal.empty()) words->insert(words->begin(), {terminal, "-e"});
  }
  return TDocumentCommand{std::move(*words), entry->Path};
}

}  // namespace

std::unique_ptr<IProcess> TLinuxShell::OpenDocument(const std::string& file) {
  auto command = DocumentCommand(file);
  if (!command) return nullptr;
  return SpawnProcess(command->Words, command->WorkingDir);
}

bool TLinuxShell::ProgramAlreadyRunning(const std::string& program, const std::string& file) {
  std::optional<std::vector<std::string>> words;
  if (program.empty()) {
    if (auto command = DocumentCommand(file)) words = std::move(command->Words);
  } else {
    words = EditorCommandWords(program);
  }
  if (!words) return false;
  const std::string executable = ResolveExecutable(words->front(), SearchPath());
  return !executable.empty() && ProgramRunning(executable);
}

bool TLinuxShell::OpenUrl(const std::string& url) {
  const QString address = QString::fromStdString(AddressKeepingFragment(url, RuntimeFolder()));
  if (QProcess::startDetached(QStringLiteral("xdg-open"), {address})) return true;
  return QDesktopServices::openUrl(QUrl(address));
}

namespace {

// A move into the trash makes its note first and moves the file after: one killed in between
// leaves a note without a file, which the trash would list as an entry that cannot be restored.
// The notes of `original` so left beside `trashed` (an empty one by the name of its file, or one
// that names it) are removed once it has gone into the trash whole.
void RemoveNotesWithoutFiles(const QString& original, const QFileInfo& trashed) {
  const QDir files = trashed.dir();
  QDir info(files.filePath(QStringLiteral("../info")));
  const QString stem = QFileInfo(original).completeBaseName();
  const QString suffix = QStringLiteral(".trashinfo");
  const QStringList notes =
      info.entryList({stem + QStringLiteral("*") + suffix}, QDir::Files | QDir::Hidden);
  for (const QString& note : notes) {
    const QString name = note.chopped(suffix.size());
    if (QFileInfo::exists(files.filePath(name)) || QFileInfo(files.filePath(name)).isSymLink())
      continue;
    QFile file(info.filePath(note));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = file.read(64 * 1024);
    file.close();
    bool ours = text.isEmpty();
    for (const QByteArray& line : text.split('\n')) {
      if (line.startsWith("Path=") &&
          QUrl::fromPercentEncoding(line.mid(5).trimmed()) == original) {
        ours = true;
      }
    }
    if (ours) file.remove();
  }
}

}  // namespace

bool TLinuxShell::MoveToTrash(const std::string& path, std::string& trashedAs) {
  // Qt makes the trash inside the data folder but not the data folder itself; without it the
  // file would be "trashed" into folders under the working directory.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  const QString original = QString::fromStdString(path);
  QString inTrash;
  if (!QFile::moveToTrash(original, &inTrash)) return false;
  const QFileInfo moved(inTrash);
  if (moved.isRelative()) {
    // Not a trash any file manager knows: the file goes back, and its note with it.
    QFile::rename(inTrash, original);
    QFile::remove(moved.dir().filePath("../info/" + moved.fileName() + ".trashinfo"));
    return false;
  }
  RemoveNotesWithoutFiles(QFileInfo(original).absoluteFilePath(), moved);
  trashedAs = inTrash.toStdString();
  return true;
}

QIcon SmallIconFor(const std::string& path) {
  QString file = QString::fromStdString(path);
  if (file.endsWith(QLatin1String(".desktop"))) {
    if (auto entry = ReadDesktopEntry(path); entry && !entry->Icon.empty()) {
      QString icon = QString::fromStdString(entry->Icon);
      if (icon.startsWith('/')) return QIcon(icon);
      if (QIcon::hasThemeIcon(icon)) return QIcon::fromTheme(icon);
    }
  }
  QString name = QFileInfo(file).completeBaseName();
  if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  QMimeDatabase types;
  QString typeIcon = types.mimeTypeForFile(file).iconName();
  if (QIcon::hasThemeIcon(typeIcon)) return QIcon::fromTheme(typeIcon);
  return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

}  // namespace kestrix
