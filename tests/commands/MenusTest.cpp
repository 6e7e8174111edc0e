// The menus as the user opens them: every item in its place with its text, the pop-ups' own
// captions and default items, and one action behind both items of a command.
#include <QMenu>
#include <QTest>
#include <map>

#include "support/FormFixture.h"

namespace kestrix::test {
namespace {

using Items = std::vector<std::string>;

// The items of a menu as it opens: "-" for a separator, "*" before the default item.
Items ShownItems(QMenu* menu) {
  emit menu->aboutToShow();
  Items items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator())
      items.push_back("-");
    else
      items.push_back((action == menu->defaultAction() ? "*" : "") + action->text().toStdString());
  }
  emit menu->aboutToHide();
  return items;
}

class MenusTest : public FormTest {};

TEST_F(MenusTest, EveryMenuShowsItsItemsInOrder) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  const Items clipItems = {"&Edit contents...",
                           "C&lear clipboard",
                           "L&ock clipboard",
                           "&Rename clipboard...",
                           "-",
                           "&Copy to standard clipboard",
                           "&Paste from standard clipboard",
                           "Paste as ne&w clipboard",
                           "-",
                           "Create &new clipboard",
                           "Re&arrange clipboards"};
  Items popupClipItems = clipItems;
  popupClipItems.insert(popupClipItems.begin(), "*Edit with default editor");
  Items menuClipItems = clipItems;  // the menu bar's alone finds across all banks
  menuClipItems.insert(menuClipItems.end(), {"-", "&Find..."});
  const struct {
    const char* Menu;
    Items Shown;
  } menus[] = {
      {"File1", {"&Export banks...", "&Import banks...", "-", "&Settings...", "-", "E&xit"}},
      {"Banks1",
       {"Create local &bank...", "Create &network bank...", "&Link to network bank...", "-",
        "&Rename bank...", "&Delete bank...", "&Clear bank...", "L&ock bank", "-",
        "Bank &information..."}},
      {"PopupMenu1",
       {"Create local &bank...", "Create &network bank...", "&Link bank...", "-",
        "*&Rename bank...", "&Delete bank...", "&Clear bank...", "L&ock bank", "-",
        "Bank &information..."}},
      {"Clipboards1", menuClipItems},
      {"PopupMenu2", popupClipItems},
      {"Createnewclipboard1", {"as &text", "as &RTF", "as &picture"}},
      {"Rearrangeclipboards1", {"by &size", "by &date", "by data &type"}},
      {"Help1",
       {"Kestrix &help", "Kestrix &manager help", "-", "&Orvendel Home Page", "&Kestrix Home Page",
        "-", "About..."}},
      {"PopupMenu3", {"*&Rename field...", "&Clear field"}},
  };
  for (const auto& menu : menus) EXPECT_EQ(ShownItems(Menu(f, menu.Menu)), menu.Shown) << menu.Menu;
  EXPECT_EQ(Action(f, "Linktonetworkbank1")->text(), "&Link to network bank...")
      << "the pop-up's caption is its own";
}

// An access key pressed in an open menu must reach one item; a shared letter only highlights.
TEST_F(MenusTest, EachAccessKeyOfAMenuIsItsOwn) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  for (const char* name : {"File1", "Banks1", "Clipboards1", "Help1", "PopupMenu1", "PopupMenu2",
                           "Createnewclipboard1", "Rearrangeclipboards1"}) {
    std::map<QChar, QString> taken;
    for (QAction* action : Menu(f, name)->actions()) {
      const QString text = action->text();
      const qsizetype amp = text.indexOf('&');
      if (action->isSeparator() || amp < 0 || amp + 1 >= text.size()) continue;
      const QChar key = text[amp + 1].toLower();
      EXPECT_FALSE(taken.contains(key)) << name << ": \"" << text.toStdString() << "\" and \""
                                        << taken[key].toStdString() << "\"";
      taken[key] = text;
    }
  }
  // The user's keys: with the Clipboards menu open, N opens "Create new clipboard".
  QMenu* clipboards = Menu(f, "Clipboards1");
  clipboards->popup(f.mapToGlobal(QPoint(0, 0)));
  QApplication::processEvents();
  QTest::keyClick(clipboards, Qt::Key_N);
  QApplication::processEvents();
  EXPECT_TRUE(Menu(f, "Createnewclipboard1")->isVisible());
  Menu(f, "Createnewclipboard1")->hide();
  clipboards->hide();
}

TEST_F(MenusTest, TwinItemsAreOneActionInBothMenus) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0})});
  TForm1& f = Start();
  const char* twins[][3] = {
      {"Createlocalbank1", "Createlocalbank2", "PopupMenu1"},
      {"Linktonetworkbank1", "Linkbank2", "PopupMenu1"},
      {"Lockbank1", "Lockbank2", "PopupMenu1"},
      {"Clearclipboard1", "Clearclipboard2", "PopupMenu2"},
      {"Pastefromstandardclipboard1", "Pastefromstandardclipboard2", "PopupMenu2"},
  };
  for (const auto& twin : twins) {
    QAction* action = Action(f, twin[0]);
    EXPECT_EQ(Action(f, twin[1]), action) << twin[1];
    EXPECT_TRUE(Menu(f, twin[2])->actions().contains(action)) << twin[0];
  }
  // The submenus are shared too: one "Create new clipboard" for both clipboard menus.
  QAction* createNew = Menu(f, "Createnewclipboard1")->menuAction();
  EXPECT_TRUE(Menu(f, "Clipboards1")->actions().contains(createNew));
  EXPECT_TRUE(Menu(f, "PopupMenu2")->actions().contains(createNew));
}

// The lock items say what they would do, for the bank or clipboard selected now.
TEST_F(MenusTest, LockCaptionsFollowTheSelection) {
  WriteOptions(0, {MakeBank("Work", bkLocal, 0, {}, {0, 1})});
  TForm1& f = Start();
  TriggerAction(f, "Lockclipboard1");
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockclipboard1")->text(), "Unl&ock clipboard");
  EXPECT_EQ(Action(f, "Lockbank1")->text(), "L&ock bank");
  TriggerAction(f, "Lockbank1");
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockbank1")->text(), "Unl&ock bank");
  ClipGrid(f)->SetRow(2);
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockclipboard1")->text(), "Unl&ock clipboard");
  TriggerAction(f, "Lockclipboard1");
  f.UpdateActions();
  EXPECT_EQ(Action(f, "Lockclipboard1")->text(), "L&ock clipboard");
  EXPECT_EQ(Action(f, "Lockbank1")->text(), "L&ock bank");
}

}  // namespace
}  // namespace kestrix::test
