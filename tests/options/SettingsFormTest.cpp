// The settings dialog through its controls, its shortcut controls and the viewer font rule.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "options/dialog/HotKeyEdit.h"
#include "options/dialog/SettingsForm.h"
#include "options/dialog/ShortcutKeys.h"
#include "options/dialog/ViewerFont.h"
#include "base/FieldText.h"
#include "support/ScriptedPlatform.h"

namespace kestrix {
namespace {

using test::TScriptedDialogs;
using test::TScriptedHelp;

TOptionsRecord FreshRecord() {
  TOptionsRecord options;
  SetDefaultOptions(options);
  return options;
}

class SettingsFormTest : public ::testing::Test {
 protected:
  SettingsFormTest() {
    dialogs.Strict = true;
    dialogs.Fonts = {"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"};
  }

  // The dialog on `options`, shown and active, as the user meets it.
  TSettingsForm& Open(const TOptionsRecord& options) {
    form = std::make_unique<TSettingsForm>(options, dialogs, help);
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    return *form;
  }
  // Presses Ok; true when the dialog closed with it.
  bool Ok() {
    form->Button1->click();
    return form->result() == QDialog::Accepted && !form->isVisible();
  }
  void Type(QComboBox* box, const QString& text) {
    box->setFocus();
    box->setEditText(text);
  }

  TScriptedDialogs dialogs;
  TScriptedHelp help;
  std::unique_ptr<TSettingsForm> form;
};

TEST_F(SettingsFormTest, FreshRecordShowsItsValuesAndOkStoresThemBounded) {
  TSettingsForm& f = Open(FreshRecord());
  EXPECT_EQ(f.windowTitle(), "Settings");
  EXPECT_GE(f.width(), 524);
  EXPECT_GE(f.height(), 333);
  // Nothing is cut: the sample frame lies whole inside its page.
  EXPECT_TRUE(f.TabSheet1->rect().contains(f.Panel1->geometry()))
      << f.Panel1->geometry().right() << " " << f.TabSheet1->width();
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
  EXPECT_EQ(f.ComboBox3->currentText(), "64");
  EXPECT_EQ(f.ComboBox4->currentText(), "20");
  EXPECT_EQ(f.ComboBox2->currentText(), "8");
  EXPECT_EQ(f.ComboBox1->currentIndex(), -1) << "the stored default family is not installed";
  EXPECT_TRUE(f.ComboBox1->placeholderText().contains(" (not installed: ")) << "not an empty box";
  QStringList fonts;
  for (int i = 0; i < f.ComboBox1->count(); ++i) fonts << f.ComboBox1->itemText(i);
  EXPECT_EQ(fonts, (QStringList{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
  EXPECT_FALSE(f.ComboBox1->isEditable());
  // "Paste:" is the first row although the record keeps Copy first.
  EXPECT_EQ(f.HotKey1->text(), "Ctrl+Alt+Q");
  EXPECT_EQ(f.HotKey2->text(), "Ctrl+Alt+W");
  EXPECT_EQ(f.HotKey5->text(), "Ctrl+Alt+B");
  EXPECT_EQ(f.CheckBox5->text(), "Use Ctrl+Alt+0..9 and Ctrl+Alt+Shift+0..9 shortcuts");
  EXPECT_TRUE(f.CheckBox4->isChecked());
  EXPECT_EQ(f.CheckBox4->text(), "Autostart with the desktop session");

  ASSERT_TRUE(Ok());
  EXPECT_EQ(f.Working.DescriptionLength, 64);
  EXPECT_EQ(f.Working.LauncherClipCount, 10);
  EXPECT_EQ(f.Working.ViewerFontSize, 8);
  EXPECT_EQ(ViewerFontName(f.Working), "") << "nothing selected stores an empty name";
  EXPECT_EQ(f.Working.PasteHotKey.Key, 'Q');
  EXPECT_EQ(f.Working.CopyHotKey.Key, 'W');
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(SettingsFormTest, NumberFieldsAreBoundedOnLeavingAndAgainOnOk) {
  TSettingsForm& f = Open(FreshRecord());
  Type(f.ComboBox2, "abc");
  f.Edit1->setFocus();
  EXPECT_EQ(f.ComboBox2->currentText(), "8");
  Type(f.ComboBox2, "200");
  f.Edit1->setFocus();
  EXPECT_EQ(f.ComboBox2->currentText(), "128");
  Type(f.ComboBox3, "-5");
  f.Edit1->setFocus();
  EXPECT_EQ(f.ComboBox3->currentText(), "0");

  // Typed and not left: Ok bounds them before storing.
  f.ComboBox3->setEditText("65");  // inside, though not an item
  f.ComboBox4->setEditText("x");
  Type(f.ComboBox2, "40");
  ASSERT_TRUE(Ok());
  EXPECT_EQ(f.Working.ViewerFontSize, 40);
  EXPECT_EQ(f.Working.DescriptionLength, 65);
  EXPECT_EQ(f.Working.LauncherClipCount, 10);

  // 40 is no item of the size list: the next opening shows "8", and Ok stores it.
  const TOptionsRecord stored = f.Working;
  TSettingsForm& again = Open(stored);
  EXPECT_EQ(again.ComboBox2->currentText(), "8");
  EXPECT_EQ(again.ComboBox3->currentText(), "65");
  ASSERT_TRUE(Ok());
  EXPECT_EQ(again.Working.ViewerFontSize, 8);
}

TEST_F(SettingsFormTest, SampleFollowsTheChosenFontAndCellHeight) {
  TSettingsForm& f = Open(FreshRecord());
  // The stored family is not installed: the sample shows what the viewer then shows, the
  // desktop's fixed-width font at its own size.
  ASSERT_EQ(f.ComboBox1->currentText(), "");
  EXPECT_EQ(f.Panel1->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
  f.ComboBox1->setCurrentIndex(f.ComboBox1->findText("DejaVu Sans Mono"));
  f.ComboBox2->setEditText("20");
  EXPECT_EQ(f.Panel1->text(), "AaBbYyZz");
  EXPECT_EQ(f.Panel1->font().family(), "DejaVu Sans Mono");
  const int cell = QFontMetrics(f.Panel1->font()).height();
  EXPECT_LE(cell, 20);
  EXPECT_GE(cell, 18);
  f.ComboBox2->setEditText("x");  // not a number: the height stays
  EXPECT_EQ(QFontMetrics(f.Panel1->font()).height(), cell);
}

TEST_F(SettingsFormTest, UseDefaultDisablesThePathBoxButKeepsItsText) {
  TOptionsRecord options = FreshRecord();
  SetFieldText(options.TextEditor, "/usr/bin/gedit");
  options.UseDefaultPictureEditor = 1;
  TSettingsForm& f = Open(options);
  EXPECT_TRUE(f.Edit1->isEnabled());
  EXPECT_FALSE(f.Edit2->isEnabled());
  f.CheckBox1->click();
  EXPECT_FALSE(f.Edit1->isEnabled());
  EXPECT_TRUE(f.Button4->isEnabled());
  f.CheckBox2->click();
  EXPECT_TRUE(f.Edit2->isEnabled());
  ASSERT_TRUE(Ok());
  EXPECT_EQ(FieldText(f.Working.TextEditor), "/usr/bin/gedit");
  EXPECT_EQ(f.Working.UseDefaultTextEditor, 1);
  EXPECT_EQ(f.Working.UseDefaultPictureEditor, 0);
}

TEST_F(SettingsFormTest, DefaultsResetOnlyTheShowingPageAfterYes) {
  TOptionsRecord options = FreshRecord();
  SetFieldText(options.TextEditor, "/usr/bin/gedit");
  SetFieldText(options.ViewerFontName, "DejaVu Serif");
  options.ViewerFontSize = 12;
  options.UseDefaultRtfEditor = 1;
  options.PasteHotKey = {0x74, hmCtrl | hmShift};
  options.DescriptionLength = 100;
  options.NotifyOnCopy = 0;
  TSettingsForm& f = Open(options);

  dialogs.MessageAnswers = {TMsgResult::No};
  f.Button3->click();
  EXPECT_EQ(f.Edit1->text(), "/usr/bin/gedit");

  f.PageControl1->setCurrentWidget(f.TabSheet2);
  dialogs.MessageAnswers = {TMsgResult::Yes};
  f.Button3->click();
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[1].Text,
            "Do you want to set all settings of this page to default values?");
  EXPECT_EQ(dialogs.Messages[1].Caption, "Confirmation");
  EXPECT_EQ(dialogs.Messages[1].Icon, TMsgIcon::Question);
  EXPECT_EQ(dialogs.Messages[1].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(f.HotKey1->text(), "Ctrl+Alt+Q");
  EXPECT_EQ(f.HotKey3->text(), "Ctrl+Alt+E");
  EXPECT_EQ(f.HotKey4->text(), "Ctrl+Alt+P");
  EXPECT_EQ(f.ComboBox3->currentText(), "60");
  EXPECT_EQ(f.ComboBox4->currentText(), "10");
  EXPECT_TRUE(f.CheckBox6->isChecked());
  EXPECT_EQ(f.Edit1->text(), "/usr/bin/gedit");  // the General page is left alone
  EXPECT_EQ(f.ComboBox1->currentText(), "DejaVu Serif");
  EXPECT_EQ(f.ComboBox2->currentText(), "12");

  f.PageControl1->setCurrentWidget(f.TabSheet1);
  dialogs.MessageAnswers = {TMsgResult::Yes};
  f.Button3->click();
  EXPECT_EQ(f.Edit1->text(), "");
  EXPECT_FALSE(f.CheckBox3->isChecked());
  EXPECT_TRUE(f.Edit3->isEnabled());
  EXPECT_EQ(f.ComboBox1->currentIndex(), -1) << "no such family here";
  EXPECT_EQ(f.ComboBox2->currentText(), "8");
  EXPECT_EQ(f.HotKey1->text(), "Ctrl+Alt+Q");
}

TEST_F(SettingsFormTest, EachLauncherCheckBoxGoesIntoItsOwnByte) {
  using TByte = std::uint8_t TOptionsRecord::*;
  const TByte fields[] = {&TOptionsRecord::Autostart, &TOptionsRecord::DigitShortcuts,
                          &TOptionsRecord::NotifyOnCopy};
  for (int cleared = 0; cleared < 3; ++cleared) {
    SCOPED_TRACE(cleared);
    TSettingsForm& f = Open(FreshRecord());
    QCheckBox* boxes[] = {f.CheckBox4, f.CheckBox5, f.CheckBox6};
    boxes[cleared]->click();
    ASSERT_TRUE(Ok());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Working.*fields[i], i == cleared ? 0 : 1) << i;
  }
}

// The History bank's settings live in their own file: the launcher page shows them, Ok hands them
// back bounded, and where the session lets nothing watch the clipboard the page says so and
// leaves them as they are.
TEST_F(SettingsFormTest, HistorySettingsAreShownAndOkStoresThemBounded) {
  THistorySettings stored;
  stored.LimitMb = 8;
  stored.Paused = true;
  stored.Bank = "History (2)";
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available ? "available" : "not available");
    form = std::make_unique<TSettingsForm>(FreshRecord(), dialogs, help);
    form->History = stored;
    form->HistoryAvailable = available;
    form->show();
    QApplication::processEvents();
    TSettingsForm& f = *form;
    EXPECT_EQ(f.CheckBox7->text(), "Keep the last ten copies in the bank History");
    EXPECT_TRUE(f.CheckBox7->isChecked());
    EXPECT_EQ(f.ComboBox5->currentText(), "8");
    EXPECT_EQ(f.CheckBox7->isEnabled(), available);
    EXPECT_EQ(f.Label1->isVisibleTo(f.TabSheet2), !available);
    if (available) {
      f.CheckBox7->click();
      EXPECT_FALSE(f.ComboBox5->isEnabled());
      f.ComboBox5->setEditText("9999");
    }
    ASSERT_TRUE(Ok());
    THistorySettings expected = stored;
    if (available) {
      expected.Keep = false;
      expected.LimitMb = 4096;
    }
    EXPECT_EQ(f.History, expected);
  }
}

TEST_F(SettingsFormTest, AnUntouchedRecordComesBackByteForByte) {
  // As a file from the other system holds it: Ctrl+Shift+F5, a modifier bit no control shows,
  // bytes behind the terminating zeros, a gap that is not zero.
  TOptionsRecord options = FreshRecord();
  options.PasteHotKey = {0x74, hmCtrl | hmShift};
  options.CopyHotKey = {0xBA, hmAlt | 8};
  options.CardHotKey = {0x1057, hmCtrl};
  options.LauncherClipCount = 7;
  options.DescriptionLength = 65;
  SetFieldText(options.ViewerFontName, "DejaVu Sans");
  std::memcpy(options.TextEditor, "/opt/edit\0old tail", 18);
  options.RtfEditor[0] = '\xe9';  // Windows-1252
  options.Gap21[1] = 0x5A;
  TSettingsForm& f = Open(options);
  EXPECT_EQ(f.HotKey1->text(), "Ctrl+Shift+F5");
  EXPECT_EQ(f.HotKey2->text(), "Alt+;");
  EXPECT_EQ(f.HotKey4->text(), "Ctrl+Key 0x1057");
  EXPECT_EQ(f.Edit3->text(), QString::fromUtf8("\xc3\xa9"));
  ASSERT_TRUE(Ok());
  EXPECT_EQ(std::memcmp(&f.Working, &options, sizeof options), 0);
}

TEST_F(SettingsFormTest, ShortcutControlsTakeCombinationsWithCtrlOrAltOnly) {
  TSettingsForm& f = Open(FreshRecord());
  f.PageControl1->setCurrentWidget(f.TabSheet2);
  THotKeyEdit* edit = f.HotKey3;
  edit->setFocus();
  struct TPress {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    THotKeyDef Expected;  // what the control holds afterwards
  };
  const TPress presses[] = {
      {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, {0x74, 6}},
      {Qt::Key_A, Qt::NoModifier, {0x74, 6}},           // a key alone: refused
      {Qt::Key_A, Qt::ShiftModifier, {0x74, 6}},        // with Shift alone: refused
      {Qt::Key_Print, Qt::ControlModifier, {0x74, 6}},  // no code: refused
      {Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier, {0x74, 6}},
      {Qt::Key_Control, Qt::ControlModifier, {0x74, 6}},  // a modifier pressed alone
      {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, {'1', 6}},
      {Qt::Key_Backspace, Qt::NoModifier, {0, 0}},  // alone: no shortcut at all
      {Qt::Key_5, Qt::AltModifier | Qt::KeypadModifier, {0x65, 1}},
      {Qt::Key_Delete, Qt::NoModifier, {0, 0}},                         // likewise
      {Qt::Key_Delete, Qt::ControlModifier, {0x2E, 2}},                 // with Ctrl: a shortcut
      {Qt::Key_Home, Qt::AltModifier | Qt::KeypadModifier, {0x24, 1}},  // keypad without Num Lock
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {0x09, 6}},
      {Qt::Key_Colon, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, {0xBA, 7}},
  };
  for (const TPress& press : presses) {
    QTest::keyClick(edit, press.Key, press.Modifiers);
    EXPECT_EQ(edit->HotKey().Key, press.Expected.Key) << press.Key;
    EXPECT_EQ(edit->HotKey().Modifiers, press.Expected.Modifiers) << press.Key;
  }
  EXPECT_EQ(edit->text(), ShortcutText({0xBA, true, true, true}));
  EXPECT_TRUE(f.isVisible());
  QTest::keyClick(edit, Qt::Key_Return);  // Enter is Ok
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.Working.CopyEmptyHotKey.Key, 0xBA);
}

TEST(ShortcutKeys, EveryTableKeyIsFoundFromItsKeyPress) {
  for (const TVirtualKey& key : VirtualKeys()) {
    SCOPED_TRACE(std::string(key.Name));
    const QKeyCombination qtKey = QtKeyOf(key);
    ASSERT_NE(qtKey.key(), Qt::Key_unknown);
    const auto shortcut = ShortcutOfKeyPress(
        QKeyCombination(qtKey.keyboardModifiers() | Qt::ControlModifier, qtKey.key()));
    ASSERT_TRUE(shortcut.has_value());
    EXPECT_EQ(shortcut->Key, key.Code);
    EXPECT_TRUE(shortcut->Ctrl);
    EXPECT_FALSE(shortcut->Shift);
    if (key.Shifted) {
      const auto shifted = ShortcutOfKeyPress(
          QKeyCombination(Qt::ShiftModifier | Qt::AltModifier, Qt::Key(key.Shifted)));
      ASSERT_TRUE(shifted.has_value());
      EXPECT_EQ(shifted->Key, key.Code);
    }
    EXPECT_FALSE(ShortcutText({key.Code, false, true, false}).isEmpty());
  }
  EXPECT_EQ(ShortcutText({}), "None");
  EXPECT_EQ(ShortcutText({0x6B, false, false, true}), "Alt+Num++");
}

TEST_F(SettingsFormTest, TooLongPathIsRefusedAndNothingIsCut) {
  TSettingsForm& f = Open(FreshRecord());
  f.Edit2->setText(QString(261, 'a'));
  dialogs.MessageAnswers = {TMsgResult::Ok};
  f.Button1->click();
  EXPECT_TRUE(f.isVisible());
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, "The path is too long");
  EXPECT_EQ(dialogs.Messages[0].Caption, "Error");
  EXPECT_EQ(dialogs.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(FieldText(f.Working.PictureEditor), "");

  const QString e = QString::fromUtf8("\xc3\xa9");
  f.Edit2->setText(e.repeated(130));  // 260 bytes fit
  ASSERT_TRUE(Ok());
  EXPECT_EQ(FieldText(f.Working.PictureEditor), e.repeated(130).toStdString());
}

TEST_F(SettingsFormTest, BrowseAndHelp) {
  TSettingsForm& f = Open(FreshRecord());
  dialogs.FileAnswers = {"/usr/bin/gimp", std::nullopt};
  f.Button5->click();
  EXPECT_EQ(f.Edit2->text(), "/usr/bin/gimp");
  f.Button5->click();  // cancelled: the text stays
  EXPECT_EQ(f.Edit2->text(), "/usr/bin/gimp");
  EXPECT_EQ(dialogs.FileDialogs.at(0), "open|All files (*.*)|*.*|");
  f.Button7->click();
  EXPECT_EQ(help.Shown, (std::vector<int>{390}));
}

TEST_F(SettingsFormTest, OnlyOkHandsTheWorkingCopyToTheLiveRecord) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    TOptionsRecord live = FreshRecord();
    const TOptionsRecord before = live;
    QTimer::singleShot(0, [&] {
      auto* modal = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
      ASSERT_NE(modal, nullptr);
      modal->Edit1->setText("/usr/bin/kate");
      modal->CheckBox5->click();
      (ok ? modal->Button1 : modal->Button2)->click();
    });
    ShowSettings(live, dialogs, help);
    if (!ok) {
      EXPECT_EQ(std::memcmp(&live, &before, sizeof live), 0);
    } else {
      EXPECT_EQ(FieldText(live.TextEditor), "/usr/bin/kate");
      EXPECT_EQ(live.DigitShortcuts, 0);
      EXPECT_EQ(live.LauncherClipCount, 10);
      EXPECT_EQ(std::memcmp(live.CardNames, before.CardNames, sizeof live.CardNames), 0);
    }
  }
}

TEST(ViewerFont, AnInstalledFamilyAtItsCellHeightElseTheDesktopFixedFont) {
  TOptionsRecord options = FreshRecord();
  options.ViewerFontSize = 8;
  const QFont fallback = ViewerFont(options, {"DejaVu Sans"});  // "MS Sans Serif" is not there
  EXPECT_EQ(fallback, QFontDatabase::systemFont(QFontDatabase::FixedFont));
  EXPECT_EQ(ViewerFontName(options), "MS Sans Serif") << "the record keeps its name";

  SetFieldText(options.ViewerFontName, "DejaVu Sans");
  options.ViewerFontSize = 16;
  const QFont chosen = ViewerFont(options, {"DejaVu Sans"});
  EXPECT_EQ(chosen.family(), "DejaVu Sans");
  EXPECT_LE(QFontMetrics(chosen).height(), 16);
  EXPECT_GE(QFontMetrics(chosen).height(), 14);
}

TEST(FontWithCellHeight, TheCellNotTheEmSizeHasTheHeight) {
  for (int height : {8, 13, 20, 40}) {
    SCOPED_TRACE(height);
    const QFont font = FontWithCellHeight("DejaVu Sans", height);
    const int cell = QFontMetrics(font).height();
    EXPECT_LE(cell, height);
    EXPECT_GE(cell, height - 2);
    EXPECT_LT(font.pixelSize(), height) << "the cell is taller than the em size";
  }
  EXPECT_EQ(FontWithCellHeight("DejaVu Sans", -12).pixelSize(), 12);
  EXPECT_LE(QFontMetrics(FontWithCellHeight("DejaVu Sans", 2147483647)).height(), 500);
}

}  // namespace
}  // namespace kestrix
