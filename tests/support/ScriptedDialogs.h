#pragma once
// Dialogs for tests: records every message and input box, answers from queues.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dialogs.h"

namespace kestrix::test {

struct TShownMessage {
  std::string Text, Caption;
  TMsgIcon Icon;
  TMsgButtons Buttons;
};

class TScriptedDialogs : public IDialogs {
 public:
  std::vector<TShownMessage> Messages;
  std::vector<std::string> InputPrompts;
  // Answers for message boxes; when empty, Ok, or Yes for a question.
  std::deque<TMsgResult> MessageAnswers;
  // Answers for input boxes; nullopt answers Cancel. When empty, Cancel.
  std::deque<std::optional<std::string>> InputAnswers;
  // When set, a message, input or file box without a queued answer fails the test: the test
  // did not expect it.
  bool Strict = false;

  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override {
    Messages.push_back({text, caption, icon, buttons});
    if (Strict && MessageAnswers.empty())
      ADD_FAILURE() << "unexpected message box: " << caption << ": " << text;
    if (!MessageAnswers.empty()) {
      TMsgResult answer = MessageAnswers.front();
      MessageAnswers.pop_front();
      return answer;
    }
    return buttons == TMsgButtons::Ok || buttons == TMsgButtons::OkCancel ? TMsgResult::Ok
                                                                          : TMsgResult::Yes;
  }

  bool InputQuery(const std::string& caption, const std::string& prompt,
                  std::string& value) override {
    InputPrompts.push_back(caption + "|" + prompt + "|" + value);
    if (Strict && InputAnswers.empty()) ADD_FAILURE() << "unexpected input box: " << caption;
    if (InputAnswers.empty()) return false;
    auto answer = InputAnswers.front();
    InputAnswers.pop_front();
    if (!answer) return false;
    value = *answer;
    return true;
  }

  // File dialogs shown, as "open|" or "save|" + filter + "|" + proposed name, or as
  // "folder||" + the folder a folder chooser starts at.
  std::vector<std::string> FileDialogs;
  // Answers for file dialogs: a path, or nullopt for Cancel. When empty, Cancel.
  std::deque<std::optional<std::string>> FileAnswers;
  std::vector<std::string> Fonts;

  // The kind of file each open and save dialog was for, in order.
  std::vector<TFileKind> FileKinds;

  bool OpenFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) override {
    FileKinds.push_back(kind);
    return FileDialog("open|", filter, fileName);
  }
  bool SaveFileDialog(TFileKind kind, const std::string& filter, std::string& fileName) override {
    FileKinds.push_back(kind);
    return FileDialog("save|", filter, fileName);
  }
  bool SelectFolder(std::string& folder) override { return FileDialog("folder|", "", folder); }
  std::vector<std::string> ScreenFonts() override { return Fonts; }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& message : Messages) texts.push_back(message.Text);
    return texts;
  }

 private:
  bool FileDialog(const char* kind, const std::string& filter, std::string& fileName) {
    FileDialogs.push_back(kind + filter + "|" + fileName);
    if (Strict && FileAnswers.empty())
      ADD_FAILURE() << "unexpected file dialog: " << kind << filter;
    if (FileAnswers.empty()) return false;
    auto answer = FileAnswers.front();
    FileAnswers.pop_front();
    if (!answer) return false;
    fileName = *answer;
    return true;
  }
};

}  // namespace kestrix::test
