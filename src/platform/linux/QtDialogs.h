#pragma once
#include <QString>

#include "platform/Dialogs.h"
#include "platform/FileFolders.h"

namespace kestrix {

// Parentless message boxes, the input box and the file dialogs, through Qt.
class TQtDialogs : public IDialogs {
 public:
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  // They start in the folder last used for `kind` (see TFileFolders), with the proposed name
  // selected when it lies there.
  bool OpenFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) override;
  bool SaveFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) override;
  bool SelectFolder(std::string& folder) override;
  std::vector<std::string> ScreenFonts() override;

  // The process is ending: a box still open answers Cancel (or No), and boxes asked for from
  // now on answer so without showing.
  void AnswerCancelFromNowOn() { ending_ = true; }

 private:
  bool RunFileDialog(bool save, TFileKind kind, const std::string& filter, std::string& fileName);

  bool ending_ = false;
  TFileFolders folders_;
};

// A filter given as "Description|pattern|..." in the form Qt's file dialogs take:
// "Description (pattern)" entries joined by ";;", patterns separated by blanks.
QString QtFileFilter(const std::string& filter);

}  // namespace kestrix
