// Starting the external editor as the user sets it up: a program chosen with a settings "..."
// button runs though its path holds a blank, and the notice that the editor passed the file to
// a window already open comes only when another process of that program was running.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>

#include "EditorFixture.h"
#include "commands/EditorChoiceForm.h"
#include "options/dialog/SettingsForm.h"
#include "platform/linux/LinuxShell.h"
#include "store/ClipFile.h"
#include "platform/ClipTransfer.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;
using Bytevec = std::vector<std::uint8_t>;

class EditorStartTest : public EditorFixture {
 protected:
  // A text clipboard 0 captured with two formats.
  void WriteCapturedText() {
    MakeBank("Work");
    WriteClip(Clip(0), ctText, "old",
              {{CF_TEXT, "", Bytes(std::string("old\0", 4))}, {13, "", Bytes("o\0\0\0")}});
  }
};

TEST_F(EditorStartTest, AProgramChosenInTheSettingsRunsThoughItsPathHoldsABlank) {
  const std::string editor = Script("My Editor/append.sh", "printf 'added\\n' >> \"$1\"");
  WriteCapturedText();
  WriteOptions(0, {MakeEntry("Work")});
  TForm1& f = StartWithRealEditors();

  platform.Dialogs.FileAnswers = {editor};
  QTimer::singleShot(0, [] {
    auto* settings = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    if (!settings) return ADD_FAILURE() << "no settings dialog";
    settings->Button4->click();  // "..." of the text editor
    settings->Button1->click();
  });
  TriggerAction(f, "Settings1");
  ASSERT_EQ(FieldText(f.Options().TextEditor), editor);

  TriggerAction(f, "Editwithdefaulteditor1");
  EXPECT_TRUE(platform.Dialogs.MessageTexts().empty());
  const auto formats = FormatsOf(0);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].Data.Bytes(), Bytes(std::string("oldadded\n\0", 10)));
}

TEST_F(EditorStartTest, AnEditorThatEndsAtOnceAloneLeavesTheClipboardAsItWas) {
  const std::string quits = Script("quits.sh", "exit 0");
  WriteCapturedText();
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, quits); });
  TForm1& f = StartWithRealEditors();
  const Bytevec before = ReadBytes(Clip(0));
  TriggerAction(f, "Editwithdefaulteditor1");
  EXPECT_TRUE(platform.Dialogs.MessageTexts().empty());
  EXPECT_EQ(ReadBytes(Clip(0)), before) << "both formats kept";
  EXPECT_TRUE(f.isEnabled());
}

TEST_F(EditorStartTest, TheNoticeAsksAboutTheProgramThatOpensTheFile) {
  WriteCapturedText();
  WriteOptions(0, {MakeEntry("Work")});
  TForm1& f = Start();
  platform.Shell.AlreadyRunning = true;
  form.Commands().RunModal() = [](QDialog& dialog) {
    static_cast<TForm6&>(dialog).ChosenProgram = "pad";
    return int(mrOk);
  };
  const std::string file = home / "tmp.txt";
  struct TCase {
    const char* Command;
    std::string Asked;  // "program|file"; no program: the desktop's application for the file
  };
  const TCase cases[] = {{"Editwithdefaulteditor1", "|" + file}, {"Editcontents1", "pad|" + file}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    platform.Dialogs.Messages.clear();
    platform.Shell.RunningAsked.clear();
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    TriggerAction(f, c.Command);
    EXPECT_EQ(platform.Shell.RunningAsked, std::vector<std::string>{c.Asked});
    EXPECT_EQ(platform.Dialogs.MessageTexts(), std::vector<std::string>{HandedOver});
    // What the user saved meanwhile comes in: here the file as it was, as the only format.
    EXPECT_EQ(FormatsOf(0).size(), 1u);
  }
}

}  // namespace
}  // namespace kestrix::test
