#include "platform/linux/QtDialogs.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QGridLayout>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/linux/DialogFrame.h"

namespace kestrix {

namespace {
// The answer that changes nothing: Cancel where there is one, else No, else Ok.
TMsgResult RefusingAnswer(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::OkCancel:
    case TMsgButtons::YesNoCancel: return TMsgResult::Cancel;
    case TMsgButtons::YesNo: return TMsgResult::No;
    case TMsgButtons::Ok: break;
  }
  return TMsgResult::Ok;
}

// Room for 40 characters of a name, as the rename and create boxes take them: Qt measures a
// line edit in "x" characters (17 by default), beside its frame and margins.
int InputFieldWidth(const QLineEdit& edit) {
  const int x = QFontMetrics(edit.font()).horizontalAdvance(QLatin1Char('x'));
  return edit.sizeHint().width() + (40 - 17) * x;
}

// The words of a pattern list, as separated by ';' or blanks.
QStringList PatternWords(const QString& patterns) {
  return patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}
}  // namespace

TMsgResult TQtDialogs::MessageBox(const std::string& text, const std::string& caption,
                                  TMsgIcon icon, TMsgButtons buttons) {
  if (ending_) return RefusingAnswer(buttons);
  QMessageBox box;
  box.setWindowFlags(ModalDialogFlags());
  box.setText(QString::fromStdString(text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (icon) {
    case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
  }
  switch (buttons) {
    case TMsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case TMsgButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case TMsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case TMsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // QMessageBox sizes itself from its text alone: a short text under a longer title would have
  // the window manager cut the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(CaptionWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  const int answer = box.exec();
  if (ending_) return RefusingAnswer(buttons);
  switch (answer) {
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    case QMessageBox::Cancel: return TMsgResult::Cancel;
    default: return TMsgResult::Ok;
  }
}

bool TQtDialogs::InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) {
  if (ending_) return false;
  QInputDialog dialog;
  dialog.setWindowFlags(ModalDialogFlags());
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(value));
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMaxLength(255);
    edit->setMinimumWidth(InputFieldWidth(*edit));
    if (const int missing = CaptionWidth(dialog) - dialog.sizeHint().width(); missing > 0)
      edit->setMinimumWidth(edit->minimumWidth() + missing);
  }
  // Of one size: a window manager offers no maximise for it.
  if (QLayout* layout = dialog.layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
  if (dialog.exec() != QDialog::Accepted || ending_) return false;
  value = dialog.textValue().toStdString();
  return true;
}

QString QtFileFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QStringList words = PatternWords(parts[i + 1]);
    // A description that already names its patterns, as "Executables (*)" does, would show
    // them twice: that ending is dropped, and the patterns added once.
    const qsizetype open = description.lastIndexOf('(');
    if (description.endsWith(')') && open >= 0 &&
        PatternWords(description.mid(open + 1, description.size() - open - 2)) == words) {
      description = description.left(open).trimmed();
    }
    // "*.*" means every file where the filters come from; here it would leave out every file
    // without a dot in its name, which is most programs.
    QStringList patterns = words;
    for (QString& pattern : patterns) {
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    patterns.removeDuplicates();
    // Qt takes the patterns from the last parentheses of an entry, so they are always added.
    entries << QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
  }
  return entries.join(QStringLiteral(";;"));
}

bool TQtDialogs::RunFileDialog(bool save, TFileKind kind, const std::string& filter,
                               std::string& fileName) {
  if (ending_) return false;
  QFileDialog dialog;
  dialog.setWindowFlags(ModalDialogFlags());
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(QtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
  // The program asks its own overwrite question, about the name it will really write (an
  // extension may still be appended).
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QDir start(QString::fromStdString(folders_.StartFolder(kind)));
  dialog.setDirectory(start);
  // A proposed name is kept where it fits the folder; a path elsewhere (an editor field that
  // names some program) is not.
  const QFileInfo proposed(QString::fromStdString(fileName));
  if (!fileName.empty() &&
      (fileName.find('/') == std::string::npos || proposed.absoluteDir() == start))
    dialog.selectFile(proposed.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || ending_)
    return false;
  fileName = dialog.selectedFiles().first().toStdString();
  folders_.Remember(kind, fileName);
  return true;
}

bool TQtDialogs::OpenFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) {
  return RunFileDialog(false, kind, filter, fileName);
}

bool TQtDialogs::SaveFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) {
  return RunFileDialog(true, kind, filter, fileName);
}

bool TQtDialogs::SelectFolder(std::string& folder) {
  if (ending_) return false;
  QFileDialog dialog;
  dialog.setWindowFlags(ModalDialogFlags());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(QString::fromStdString(folder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || ending_)
    return false;
  folder = dialog.selectedFiles().first().toStdString();
  return true;
}

std::vector<std::string> TQtDialogs::ScreenFonts() {
  std::vector<std::string> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrix
