// The editor choice dialog against a desktop and application folders made by the test: what it
// lists, what "Ok", "Default", "Cancel" and "Browse..." do, and what is kept in the options.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "commands/EditorChoiceForm.h"
#include "options/EditorOptions.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"
#include "support/BankFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  WriteBytes(path, Bytes(text));
}

void WriteProgram(const std::string& path) {
  WriteText(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

std::string Entry(const std::string& name, const std::string& exec, const std::string& more = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

class EditorChoiceTest : public ::testing::Test {
 protected:
  EditorChoiceTest() {
    SetDefaultOptions(options);
    dialogs.Strict = true;
    WriteProgram(dir / "bin/pad");
    WriteProgram(dir / "bin/writer");
    WriteText(dir / "Desktop/Pad.desktop", Entry("Pad", "pad %U"));
    WriteText(dir / "data/applications/tools/pad.desktop", Entry("Pad from the menu", "writer"));
    WriteText(dir / "data/applications/writer.desktop", Entry("Writer", "writer --new %f"));
    WriteText(dir / "data/applications/hidden.desktop", Entry("Hidden", "pad", "NoDisplay=true\n"));
    WriteText(dir / "sys/applications/missing.desktop",
              Entry("Missing", "no-such-program-kestrix"));
  }

  // Runs ChooseEditor for `type`, with `act` doing what the user does in the dialog.
  int Choose(std::uint8_t type, const std::function<void(TForm6&)>& act) {
    return ChooseEditor(options, type, editor, dialogs, [&](QDialog& dialog) {
      auto* form = qobject_cast<TForm6*>(&dialog);
      EXPECT_TRUE(form);
      ++shown;
      if (form) act(*form);
      return dialog.result();
    });
  }

  static std::vector<QString> Captions(const TForm6& form) {
    std::vector<QString> captions;
    for (int i = 0; i < form.ListView1->count(); ++i)
      captions.push_back(form.ListView1->item(i)->text());
    return captions;
  }
  static void Select(TForm6& form, const QString& caption) {
    auto items = form.ListView1->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items[0]->setSelected(true);
  }

  TTempDir dir;
  TEnv desktop{"XDG_DESKTOP_DIR", dir / "Desktop"};
  TEnv dataHome{"XDG_DATA_HOME", dir / "data"};
  TEnv dataDirs{"XDG_DATA_DIRS", dir / "sys"};
  TEnv path{"PATH", dir / "bin:/usr/bin:/bin"};
  TOptionsRecord options;
  TScriptedDialogs dialogs;
  std::string editor = "left over";
  int shown = 0;
};

TEST_F(EditorChoiceTest, OkWithBothBoxesKeepsTheProgramAndTheFlag) {
  const int result = Choose(ctText, [&](TForm6& form) {
    EXPECT_EQ(form.windowTitle(), "Edit file...");
    EXPECT_EQ(form.Label1->text(),
              "Choose the program you want the clipboard contents to be edited with.");
    EXPECT_EQ(form.Label3->text(), "Click \"Default\" to use default editor.");
    // The desktop's entry wins over the menu's of the same name; hidden and missing ones are not
    // there.
    EXPECT_EQ(Captions(form), (std::vector<QString>{"Pad", "Writer"}));
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.CheckBox2->isChecked());
    Select(form, "Writer");
    EXPECT_TRUE(form.Button2->isEnabled());
    form.CheckBox1->setChecked(true);
    form.CheckBox2->setChecked(true);
    form.Button2->click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(editor, dir / "bin/writer --new");
  EXPECT_EQ(FieldText(options.TextEditor), dir / "bin/writer --new");
  EXPECT_EQ(options.UseDefaultTextEditor, 1);
  // From now on the flag settles it without asking: the desktop's default application.
  EXPECT_EQ(Choose(ctText, [](TForm6&) {}), mrOk);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(editor, "");
}

TEST_F(EditorChoiceTest, DefaultWithAlwaysUseStoresAnEmptyPathSoTheDialogAsksAgain) {
  const int result = Choose(ctGraphics, [](TForm6& form) {
    form.CheckBox1->setChecked(true);
    form.Button1->click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(editor, "");
  EXPECT_EQ(FieldText(options.PictureEditor), "");
  EXPECT_EQ(options.UseDefaultPictureEditor, 0);
  Choose(ctGraphics, [](TForm6& form) { form.Button3->click(); });
  EXPECT_EQ(shown, 2);
}

TEST_F(EditorChoiceTest, CancelChangesNoOption) {
  const TOptionsRecord before = options;
  const int result = Choose(ctRTF, [](TForm6& form) {
    Select(form, "Pad");
    form.CheckBox1->setChecked(true);
    form.CheckBox2->setChecked(true);
    form.reject();  // Escape or the title bar's close
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0);
}

TEST_F(EditorChoiceTest, TheTypeLineNamesTheTypeBeingEdited) {
  const std::vector<std::pair<std::uint8_t, QString>> cases = {
      {ctText, "The clipboard data is in the text format"},
      {ctGraphics, "The clipboard data is in the graphics format"},
      {ctRTF, "The clipboard data is in the Rich Text format"},
  };
  for (const auto& [type, line] : cases) {
    Choose(type, [&](TForm6& form) {
      EXPECT_EQ(form.Label2->text(), line);
      form.Button3->click();
    });
  }
  // HTML and other data are never asked about.
  EXPECT_EQ(Choose(ctHTML, [](TForm6&) {}), mrCancel);
  EXPECT_EQ(shown, 3);
}

TEST_F(EditorChoiceTest, BrowseAddsOnlyExecutablesAndSelectsThem) {
  WriteText(dir / "notes.txt", "x");
  WriteProgram(dir / "My Editor");
  dialogs.FileAnswers = {dir / "notes.txt", dir / "My Editor", std::nullopt};
  const int result = Choose(ctText, [&](TForm6& form) {
    form.Button4->click();
    EXPECT_EQ(Captions(form).size(), 2u);  // not an executable: nothing added
    form.Button4->click();
    EXPECT_EQ(Captions(form).back(), "My Editor");
    EXPECT_TRUE(form.ListView1->item(2)->isSelected());
    EXPECT_TRUE(form.Button2->isEnabled());
    form.Button4->click();  // cancelled: the last item stays the chosen one
    form.Button2->click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(dialogs.FileDialogs.front(), "open|Executables (*)|*|");
  EXPECT_EQ(editor, "'" + (dir / "My Editor") + "'");
  EXPECT_EQ(FieldText(options.TextEditor), "");  // "Always use" was not ticked
}

}  // namespace
}  // namespace kestrix::test
