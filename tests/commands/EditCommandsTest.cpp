// Editing clipboards with external programs and creating new ones: small scripts as editors,
// the clipboard file and slot each edit leaves, the editor choice when none is set, and the
// paths that must leave the clipboard as it was.
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <optional>
#include <future>
#include <sys/stat.h>
#include <fstream>

#include "EditorFixture.h"
#include "support/HeldClipLock.h"
#include "commands/EditorChoiceForm.h"
#include "platform/linux/LinuxShell.h"
#include "platform/Process.h"
#include "store/ClipEdit.h"
#include "store/ClipFile.h"
#include "window/Termination.h"
#include "platform/ClipTransfer.h"

namespace kestrix::test {
namespace {

namespace fs = std::filesystem;
using Bytevec = std::vector<std::uint8_t>;

// A 2 x 3 picture as a bitmap file, 24 bits per pixel.
Bytevec PictureFile() {
  Bytevec dib(40 + 3 * 8, 0x7F);
  const std::int32_t info[] = {40, 2, 3};
  std::memcpy(dib.data(), info, sizeof info);
  const std::uint16_t planesAndBits[] = {1, 24};
  std::memcpy(dib.data() + 12, planesAndBits, sizeof planesAndBits);
  std::memset(dib.data() + 16, 0, 24);
  Bytevec file = BitmapFileHeader(dib.data(), dib.size());
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

class EditCommandsTest : public EditorFixture {
 protected:
  TClipFileHeader HeaderOf(int number) const {
    TReadFile file;
    TClipFileHeader header{};
    EXPECT_TRUE(OpenClipFile(Clip(number), file, header));
    return header;
  }
  // Selects the grid row of clipboard `number`.
  void SelectClip(int number) {
    for (int row = 1; row < ClipGrid(*form)->RowCount(); ++row)
      if (ClipGrid(*form)->Cell(gcNumber, row) == QString::number(number))
        return ClipGrid(*form)->SetRow(row);
    ADD_FAILURE() << "no row for clipboard " << number;
  }
};

TEST_F(EditCommandsTest, ScriptEditorsChangeTextPictureAndRtf) {
  WriteBytes(home / "picture.bmp", PictureFile());
  const std::string appendLine = Script("append.sh", "printf 'added\\n' >> \"$1\"");
  const std::string drawPicture = Script("draw.sh", "cp '" + (home / "picture.bmp") + "' \"$1\"");
  const std::string writeRtf = Script("rtf.sh", "printf '{\\\\rtf1 new}' > \"$1\"");
  MakeBank("Work", bkLocal, 0, {}, {});
  // A text captured with several formats, a picture, an RTF with a text beside it.
  WriteClip(Clip(0), ctText, "old",
            {{CF_TEXT, "", Bytes(std::string("old\r\n\0", 6))},
             {CF_UNICODETEXT, "", Bytes(std::string("o\0l\0d\0\0\0", 8))},
             {16, "", Bytes("\x09\x04\0\0")}});
  WriteClip(Clip(1), ctGraphics, "1x1x24", {{CF_DIB, "", Bytevec(44, 0)}});
  WriteClip(Clip(2), ctRTF, "",
            {{CF_TEXT, "", Bytes(std::string("x\0", 2))},
             {0xC0EE, "Rich Text Format", Bytes("{\\rtf1 old}")}});
  WriteOptions(0, {MakeEntry("Work")}, [&](TOptionsRecord& o) {
    SetFieldText(o.TextEditor, appendLine);
    SetFieldText(o.PictureEditor, drawPicture);
    SetFieldText(o.RtfEditor, writeRtf);
  });
  TForm1& f = StartWithRealEditors();

  const Bytevec picture = PictureFile();
  Bytevec dib(picture.begin() + 14, picture.end());
  dib.push_back(0);
  struct Case {
    int number;
    std::uint8_t type;
    std::uint32_t id;
    std::string name;
    Bytevec data;
    std::string description, typeCell;
  };
  const std::vector<Case> cases = {
      {0, ctText, CF_TEXT, "", Bytes(std::string("old\r\nadded\n\0", 12)), "oldadded", "text"},
      {1, ctGraphics, CF_DIB, "", dib, "2x3x24", "graphics"},
      {2, ctRTF, 0xC001, "Rich Text Format", Bytes(std::string("{\\rtf1 new}\0", 12)),
       "modified in Kestrix", "RTF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    SelectClip(c.number);
    TriggerAction(f, "Editcontents1");
    const auto formats = FormatsOf(c.number);
    ASSERT_EQ(formats.size(), 1u);  // the other formats are gone
    EXPECT_EQ(formats[0].Id, c.id);
    EXPECT_EQ(formats[0].Name, c.name);
    EXPECT_EQ(formats[0].Data.Bytes(), c.data);
    const TClipFileHeader header = HeaderOf(c.number);
    EXPECT_EQ(header.ClipType, c.type);
    EXPECT_EQ(FieldText(header.Origin), "Modified in Kestrix manager");
    EXPECT_EQ(FieldText(header.Description), c.description);

    const TClipSlot& slot = f.Banks().BankAt(0)->Slots[c.number];
    EXPECT_EQ(slot.ClipType, c.type);
    EXPECT_EQ(static_cast<std::uintmax_t>(slot.Size), fs::file_size(Clip(c.number)))
        << "the grid shows the clipboard file's size at once";
    EXPECT_EQ(FieldText(slot.Description), c.description);
    EXPECT_EQ(FieldText(slot.Origin), "Modified in Kestrix manager");
    // The row and the viewer show the new contents at once.
    EXPECT_EQ(ClipGrid(f)->Cell(2, ClipGrid(f)->Row()), QString::fromStdString(c.typeCell));
    EXPECT_EQ(ClipGrid(f)->Cell(5, ClipGrid(f)->Row()), QString::fromStdString(c.description));
  }
  EXPECT_TRUE(f.isEnabled());
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
}

// While its editor runs, the clipboard's write lock is the manager's: the launcher and kbank
// store nothing into it. A clipboard another program is writing is not edited.
TEST_F(EditCommandsTest, AnEditHoldsTheClipboardsWriteLockAndWaitsForAnotherWriter) {
  const std::string lockFile = ClipLockFilePath(Clip(0));
  const std::string editor =
      Script("edit.sh", "flock --nonblock '" + lockFile + "' true; echo $? > '" + (home / "tried") +
                            "'; printf 'added\\n' >> \"$1\"");
  MakeBank("Work", bkLocal, 0, {}, {});
  test::WriteTextClip(Clip(0), "old");
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, editor); });
  TForm1& f = StartWithRealEditors();
  SelectClip(0);
  {
    const THeldClipLock launcher(Clip(0));
    ASSERT_TRUE(launcher.Held);
    platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
    TriggerAction(f, "Editcontents1");
    EXPECT_EQ(platform.Dialogs.MessageTexts(),
              (std::vector<std::string>{
                  "Clipboard 0 is being written by another program. Try again when it is done."}));
    EXPECT_FALSE(fs::exists(home / "tried")) << "the editor did not start";
  }
  TriggerAction(f, "Editcontents1");
  std::ifstream tried(home / "tried");
  std::string code;
  std::getline(tried, code);
  EXPECT_EQ(code, "1") << "the lock was held while the editor ran";
  EXPECT_EQ(FieldText(HeaderOf(0).Description), "oldadded");
  EXPECT_EQ(QProcess::execute("flock", {"--nonblock", QString::fromStdString(lockFile), "true"}), 0)
      << "and let go after";
}

// No room for the file the editor opens: the user is told, and nothing starts.
TEST_F(EditCommandsTest, AnEditFileThatCannotBeWrittenIsNamed) {
  const std::string editor = Script("edit.sh", "touch '" + (home / "ran") + "'");
  MakeBank("Work", bkLocal, 0, {}, {});
  test::WriteTextClip(Clip(0), "old");
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, editor); });
  fs::create_directory(home / "tmp.txt");  // the edit file's place is taken
  TForm1& f = StartWithRealEditors();
  SelectClip(0);
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TriggerAction(f, "Editcontents1");
  EXPECT_EQ(
      platform.Dialogs.MessageTexts(),
      std::vector<std::string>{"Cannot write the file " + (home / "tmp.txt") + ": Is a directory"});
  EXPECT_FALSE(fs::exists(home / "ran"));
}

TEST_F(EditCommandsTest, AnEditorThatEndsAtOnceIsWaitedForByTheUser) {
  // The editor hands the file to its instance that is already running, which waits until the
  // test writes into its pipe.
  const std::string pipe = home / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string stays = home / "stays";
  const std::string quits = Script("quits.sh", "[ \"$1\" = --stay ] && : > '" + stays +
                                                   "' && read line < '" + pipe + "'\nexit 0");
  auto running = SpawnProcess({quits, "--stay"});
  ASSERT_TRUE(running);
  // Asked too early, the new process could still be this test, not yet the script.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(stays); }, 10000));
  MakeBank("Work", bkLocal, 0, {}, {});
  WriteClip(Clip(4), ctText, "old",
            {{CF_TEXT, "", Bytes(std::string("kept\0", 5))}, {13, "", Bytes("k\0\0\0")}});
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, quits); });
  TForm1& f = StartWithRealEditors();
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  SelectClip(4);
  TriggerAction(f, "Editwithdefaulteditor1");
  std::ofstream(pipe) << "\n";
  running->WaitFor(10000);
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text, HandedOver);
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Information");
  EXPECT_EQ(platform.Dialogs.Messages[0].Buttons, TMsgButtons::Ok);
  // What the user saved meanwhile is what comes in; here the file stayed as it was.
  const auto formats = FormatsOf(4);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].Data.Bytes(), Bytes(std::string("kept\0", 5)));
}

TEST_F(EditCommandsTest, NewClipboardGoesToTheFirstFreeSlotAndKeepsItsName) {
  // Runs longer than an editor that hands the file on, and saves nothing.
  const std::string slow = Script("slow.sh", "sleep 3.2");
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "", "", "named"}, {0, 1, 2, 4})},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, slow); });
  TForm1& f = StartWithRealEditors();
  // While the editor runs, the window goes on handling its events but takes no input.
  std::optional<bool> enabledWhileWaiting;
  QTimer::singleShot(500, &f, [&] { enabledWhileWaiting = f.isEnabled(); });
  TriggerAction(f, "Astext1");
  EXPECT_EQ(enabledWhileWaiting, std::optional<bool>(false));
  EXPECT_TRUE(f.isEnabled());
  EXPECT_TRUE(platform.Dialogs.Messages.empty());
  const TClipSlot& slot = f.Banks().BankAt(0)->Slots[3];
  EXPECT_EQ(slot.ClipType, ctText);
  EXPECT_EQ(static_cast<std::uintmax_t>(slot.Size), fs::file_size(Clip(3)));
  EXPECT_EQ(FieldText(slot.Description), "");
  const auto formats = FormatsOf(3);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].Data.Bytes(), Bytevec{0});
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Header.Clips[3].Name), "named");
  EXPECT_EQ(ClipGrid(f)->Cell(0, ClipGrid(f)->Row()), "named");
  EXPECT_EQ(f.CurrentSlot(), 3);
}

TEST_F(EditCommandsTest, NewPictureAndRtfStartFromTheirTemplates) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})}, [](TOptionsRecord& o) {
    SetFieldText(o.PictureEditor, "draw");
    SetFieldText(o.RtfEditor, "write");
  });
  TForm1& f = Start();
  std::vector<Bytevec> seen;
  platform.Shell.OnStart = [&](const std::string& file) { seen.push_back(ReadBytes(file)); };
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok,
                                     TMsgResult::Ok};  // both "editors" save nothing
  TriggerAction(f, "Aspicture1");
  TriggerAction(f, "AsRTF1");
  EXPECT_EQ(platform.Shell.Started,
            (std::vector<std::string>{"draw|" + home / "tmp.bmp", "write|" + home / "tmp.rtf"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], EditTemplate(ctGraphics));
  EXPECT_EQ(seen[1], EditTemplate(ctRTF));
  EXPECT_EQ(f.Banks().BankAt(0)->Slots[1].ClipType, ctGraphics);
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Slots[1].Description), "16x16x24");
  EXPECT_EQ(f.Banks().BankAt(0)->Slots[2].ClipType, ctRTF);
  EXPECT_EQ(f.CurrentSlot(), 2);
}

TEST_F(EditCommandsTest, AllClipboardsBusy) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  platform.Dialogs.MessageAnswers = {TMsgResult::Ok};
  TriggerAction(f, "Astext1");
  ASSERT_EQ(platform.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(platform.Dialogs.Messages[0].Text, "All clipboards are busy.");
  EXPECT_EQ(platform.Dialogs.Messages[0].Caption, "Error");
  EXPECT_EQ(platform.Dialogs.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_TRUE(platform.Shell.Started.empty());
}

TEST_F(EditCommandsTest, CancelInTheChoiceDialogChangesNothing) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {2})});
  TForm1& f = Start();
  const Bytevec before = ReadBytes(Clip(2));
  const TOptionsRecord optionsBefore = f.Options();
  std::vector<QString> asked;
  form.Commands().RunModal() = [&](QDialog& dialog) {
    auto* choice = qobject_cast<TForm6*>(&dialog);
    EXPECT_TRUE(choice);
    if (choice) asked.push_back(choice->Label2->text());
    return int(mrCancel);
  };
  SelectClip(2);
  TriggerAction(f, "Editcontents1");
  TriggerAction(f, "Astext1");
  EXPECT_EQ(asked, (std::vector<QString>{"The clipboard data is in the text format",
                                         "The clipboard data is in the text format"}));
  EXPECT_TRUE(platform.Shell.Started.empty());
  EXPECT_TRUE(platform.Shell.Opened.empty());
  EXPECT_EQ(ReadBytes(Clip(2)), before);
  EXPECT_FALSE(fs::exists(Clip(0)));  // the new clipboard was not made
  EXPECT_EQ(f.Banks().BankAt(0)->Slots[0].Size, 0);
  EXPECT_EQ(std::memcmp(&f.Options(), &optionsBefore, sizeof optionsBefore), 0);
}

TEST_F(EditCommandsTest, DefaultEditorIsTheDesktopsApplicationForTheFile) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "only a name"}, {})});
  TForm1& f = Start();
  platform.Shell.OnStart = [](const std::string& file) {
    EXPECT_EQ(ReadBytes(file), Bytevec{});  // a named clipboard without contents starts empty
    WriteBytes(file, Bytes("typed"));
  };
  SelectClip(1);
  TriggerAction(f, "Editwithdefaulteditor1");
  EXPECT_EQ(platform.Shell.Opened, std::vector<std::string>{home / "tmp.txt"});
  EXPECT_EQ(FormatsOf(1).at(0).Data.Bytes(), Bytes(std::string("typed\0", 6)));
  EXPECT_EQ(FieldText(f.Banks().BankAt(0)->Header.Clips[1].Name), "only a name");
}

TEST_F(EditCommandsTest, FailuresKeepTheClipboardAndSaySo) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {3})},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  SelectClip(3);
  const Bytevec before = ReadBytes(Clip(3));
  const TClipSlot& slot = f.Banks().BankAt(0)->Slots[3];
  const std::int32_t sizeBefore = slot.Size;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<TMsgResult> answers;
    std::vector<std::string> texts;
  };
  const std::string cannotOpen = CannotOpenEditFileText;
  const std::vector<Case> cases = {
      {"the editor cannot be started",
       [&] { platform.Shell.StartFails = true; },
       {TMsgResult::Ok},
       {"The editor could not be started."}},
      // The editor took the file away: OK tries again, Cancel gives up.
      {"the edited file is gone",
       [&] { platform.Shell.OnStart = [](const std::string& file) { fs::remove(file); }; },
       {TMsgResult::Ok, TMsgResult::Cancel},
       {cannotOpen, cannotOpen}},
      {"the clipboard file cannot be replaced",
       [&] {
         platform.Shell.OnStart = [](const std::string& file) { WriteBytes(file, Bytes("new")); };
         fs::rename(Local(), home / "LOCAL.moved");
         fs::create_directories(Clip(3));
       },
       {TMsgResult::Ok},
       {"Cannot write the clipboard file " + Clip(3) + ": Is a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform.Shell = TScriptedShell();
    platform.Dialogs.Messages.clear();
    platform.Dialogs.MessageAnswers = {c.answers.begin(), c.answers.end()};
    c.arrange();
    TriggerAction(f, "Editcontents1");
    EXPECT_EQ(platform.Dialogs.MessageTexts(), c.texts);
    for (const auto& message : platform.Dialogs.Messages) EXPECT_EQ(message.Caption, "Error");
    EXPECT_EQ(slot.Size, sizeBefore);
    EXPECT_TRUE(f.isEnabled());
  }
  EXPECT_EQ(platform.Dialogs.Messages[0].Buttons, TMsgButtons::Ok);
  EXPECT_EQ(ReadBytes(home / "LOCAL.moved/Work.003"), before);
}

TEST_F(EditCommandsTest, LinkedBankWithoutCopyingRightIsNotEditedByAnyRoute) {
  WriteOptions(0, {MakeBank("Work", bkLinked, baPasting | baModifying, {}, {1})},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  SelectClip(1);
  ClipGrid(f)->setFocus();
  QTest::keyClick(ClipGrid(f), Qt::Key_F4);
  ClipGrid(f)->DblClick();
  ExpectDisabled(f, "Editwithdefaulteditor1");
  form.Commands().Edit().Editwithdefaulteditor1Click();
  TriggerAction(f, "Astext1");
  EXPECT_TRUE(platform.Shell.Started.empty());
  EXPECT_TRUE(platform.Shell.Opened.empty());
}

TEST_F(EditCommandsTest, HtmlAndOtherDataAreNotEdited) {
  MakeBank("Work", bkLocal, 0, {}, {});
  WriteClip(Clip(0), ctHTML, "", {{0xC0AB, "HTML Format", Bytes("Version:0.9")}});
  WriteClip(Clip(1), ctData, "", {{5, "", Bytes("x")}});
  WriteOptions(0, {MakeEntry("Work")},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  for (int number : {0, 1}) {
    SelectClip(number);
    ExpectDisabled(f, "Editcontents1");
    form.Commands().Edit().Editcontents1Click();
    ExpectDisabled(f, "Editwithdefaulteditor1");
    form.Commands().Edit().Editwithdefaulteditor1Click();
  }
  EXPECT_TRUE(platform.Shell.Started.empty());
  EXPECT_TRUE(platform.Shell.Opened.empty());
}

TEST_F(EditCommandsTest, TheClipboardACaptureIsFillingIsNeitherEditedNorTakenAsNew) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {"", "named"}, {0})},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  platform.Clipboard.Reader = [released](TClipboardProgress&) {
    released.wait();
    TClipboardSnapshot snapshot;
    snapshot.Readable = true;
    snapshot.Formats.push_back({CF_TEXT, "", THandle::FromBytes("captured\0", 9)});
    return snapshot;
  };
  SelectClip(1);
  TriggerAction(f, "Pastefromstandardclipboard1");
  ASSERT_TRUE(f.CaptureRunning());
  ExpectDisabled(f, "Editcontents1");
  form.Commands().Edit().Editcontents1Click();
  EXPECT_TRUE(platform.Shell.Started.empty());

  platform.Shell.OnStart = [](const std::string& file) { WriteBytes(file, Bytes("new")); };
  TriggerAction(f, "Astext1");  // clipboard 1 is empty but taken: the new one goes to 2
  EXPECT_EQ(platform.Shell.Started.size(), 1u);
  EXPECT_EQ(FormatsOf(2).at(0).Data.Bytes(), Bytes(std::string("new\0", 4)));

  release.set_value();
  QTRY_VERIFY(!f.CaptureRunning());
  EXPECT_EQ(FormatsOf(1).at(0).Data.Bytes(), Bytes(std::string("captured\0", 9)));
}

// After an edit or a new clipboard the keyboard is back on the grid, on that clipboard's row,
// with its tool bar: a second F4 edits again.
TEST_F(EditCommandsTest, TheFocusComesBackToTheClipboardAfterAnEdit) {
  MakeBank("Work", bkLocal, 0, {}, {0, 1});
  WriteOptions(0, {MakeEntry("Work")},
               [](TOptionsRecord& o) { SetFieldText(o.TextEditor, "pad"); });
  TForm1& f = Start();
  platform.Shell.OnStart = [](const std::string& file) { WriteBytes(file, Bytes("edited")); };
  QApplication::setActiveWindow(form.get());
  ClipGrid(f)->setFocus();
  SelectClip(1);
  QTest::keyClick(ClipGrid(f), Qt::Key_F4);
  ASSERT_EQ(platform.Shell.Started.size(), 1u);
  EXPECT_TRUE(ClipGrid(f)->hasFocus());
  EXPECT_EQ(f.CurrentSlot(), 1);
  EXPECT_TRUE(Button(f, "TBEditContents")->isEnabled());
  QTest::keyClick(ClipGrid(f), Qt::Key_F4);
  EXPECT_EQ(platform.Shell.Started.size(), 2u) << "the second F4 edits again";

  TriggerAction(f, "Astext1");
  EXPECT_TRUE(ClipGrid(f)->hasFocus());
  EXPECT_EQ(f.CurrentSlot(), 2) << "the new clipboard's row";
  EXPECT_TRUE(Button(f, "TBCopyClip")->isEnabled());
}

// Closing the window while an editor is open asks first; No keeps the window and the edit,
// Yes closes and what the editor saves afterwards is not taken. A request to end the process
// closes at once, without the question.
TEST_F(EditCommandsTest, ClosingDuringAnEditAsksAndATerminationDoesNot) {
  // An editor that waits (at most 10 s) for its stop file, then saves, then says it is done.
  auto waitingEditor = [&](const std::string& name) {
    const std::string stop = home / (name + ".stop"), done = home / (name + ".done");
    return Script(name + ".sh", "i=0; while [ ! -e '" + stop + "' ] && [ $i -lt 200 ]; do " +
                                    "sleep 0.05; i=$((i+1)); done; printf late >> \"$1\"; touch '" +
                                    done + "'");
  };
  auto stopEditor = [&](const std::string& name) {
    WriteBytes(home / (name + ".stop"), Bytes(""));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(home / (name + ".done")); }, 10000));
  };
  MakeBank("Work", bkLocal, 0, {}, {});
  WriteClip(Clip(4), ctText, "old",
            {{CF_TEXT, "", Bytes(std::string("kept\0", 5))}, {13, "", Bytes("k\0\0\0")}});
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, waitingEditor("first")); });
  const std::string question =
      "An editor is still open. Close anyway? Changes saved after this are lost.";
  {
    TForm1& f = StartWithRealEditors();
    SelectClip(4);
    platform.Dialogs.MessageAnswers = {TMsgResult::No, TMsgResult::Yes};
    bool keptOpen = false;
    QTimer::singleShot(200, [&] {
      f.close();
      keptOpen = f.isVisible();
      QTimer::singleShot(200, [&] { f.close(); });
    });
    TriggerAction(f, "Editwithdefaulteditor1");
    EXPECT_TRUE(keptOpen) << "No keeps the window";
    EXPECT_FALSE(f.isVisible()) << "Yes closed it while the editor still ran";
    EXPECT_EQ(platform.Dialogs.MessageTexts(), (std::vector<std::string>{question, question}));
    stopEditor("first");
    form.reset();
    EXPECT_EQ(FormatsOf(4).size(), 2u) << "nothing was taken from the editor";
  }
  platform.Dialogs.Messages.clear();
  WriteOptions(0, {MakeEntry("Work")},
               [&](TOptionsRecord& o) { SetFieldText(o.TextEditor, waitingEditor("second")); });
  {
    TForm1& f = StartWithRealEditors();
    TTermination termination([] {});
    termination.SetWindow(&f, [&f] { f.CloseAtOnce(); });
    SelectClip(4);
    QTimer::singleShot(200, [&] { termination.Request(); });
    TriggerAction(f, "Editwithdefaulteditor1");
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(platform.Dialogs.Messages.empty()) << "no question on termination";
    stopEditor("second");
  }
}

}  // namespace
}  // namespace kestrix::test
