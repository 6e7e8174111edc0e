#include "platform/linux/QtDialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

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

// The words of a pattern list, as separated by ';' or blanks.
QStringList PatternWords(const QString& patterns) {
  return patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}
}  // namespace

TMsgResult TQtDialogs::MessageBox(const std::string& text, const std::string& caption,
                                  TMsgIcon icon, TMsgButtons buttons) {
  if (ending_) return RefusingAnswer(buttons);
  QMessageBox box;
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
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(value));
  if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(255);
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

namespace {

bool RunFileDialog(QFileDialog::AcceptMode mode, const std::string& filter, std::string& fileName) {
  QFileDialog dialog;
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters(QtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
  // The program asks its own overwrite question, about the name it will really write (an
  // extension may still be appended).
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first().toStdString();
  return true;
}

}  // namespace

bool TQtDialogs::OpenFileDialog(const std::string& filter, std::string& fileName) {
  return !ending_ && RunFileDialog(QFileDialog::AcceptOpen, filter, fileName);
}

bool TQtDialogs::SaveFileDialog(const std::string& filter, std::string& fileName) {
  return !ending_ && RunFileDialog(QFileDialog::AcceptSave, filter, fileName);
}

bool TQtDialogs::SelectFolder(std::string& folder) {
  if (ending_) return false;
  const QString chosen =
      QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(folder));
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}

std::vector<std::string> TQtDialogs::ScreenFonts() {
  std::vector<std::string> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrix
