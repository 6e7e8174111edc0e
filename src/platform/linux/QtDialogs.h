#pragma once
#include "platform/Dialogs.h"

namespace kestrix {

// Parentless message boxes and the input box, through Qt.
class TQtDialogs : public IDialogs {
 public:
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override;
};

}  // namespace kestrix
