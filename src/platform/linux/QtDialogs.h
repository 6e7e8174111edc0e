#pragma once
#include <QString>

#include "platform/Dialogs.h"

namespace kestrix {

// Parentless message boxes and the input box, through Qt.
class TQtDialogs : public IDialogs {
 public:
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
  bool OpenFileDialog(const std::string& filter, std::string& fileName) override;
  bool SaveFileDialog(const std::string& filter, std::string& fileName) override;
  bool SelectFolder(std::string& folder) override;
  std::vector<std::string> ScreenFonts() override;

  // The process is ending: a box still open answers Cancel (or No), and boxes asked for from
  // now on answer so without showing.
  void AnswerCancelFromNowOn() { ending_ = true; }

 private:
  bool ending_ = false;
};

// A filter given as "Description|pattern|..." in the form Qt's file dialogs take:
// "Description (pattern)" entries joined by ";;", patterns separated by blanks.
QString QtFileFilter(const std::string& filter);

}  // namespace kestrix
