#pragma once
// The main window as a test meets it: its controls found by their object names, its commands by
// their actions. Nothing here reaches past what a user can see or do.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <memory>
#include <source_location>

#include <gtest/gtest.h>

#include "commands/WindowComposer.h"
#include "window/BankTreeWidget.h"
#include "window/Form1.h"
#include "window/StringGrid.h"
#include "window/TextMemo.h"

namespace kestrix::test {

// The window together with its commands, as the program makes it; used like a pointer to the
// window, and reset() closes and destroys both.
class TFormHandle {
 public:
  void Make(TPlatform& platform, const std::string& appDir) {
    manager_ = std::make_unique<TWindowComposer>(platform, appDir);
  }
  void reset() { manager_.reset(); }
  TForm1* get() const { return manager_ ? &manager_->Window() : nullptr; }
  TForm1* operator->() const { return get(); }
  TForm1& operator*() const { return *get(); }
  explicit operator bool() const { return manager_ != nullptr; }
  // The families of commands, for the tests of a command's own guard.
  TWindowComposer& Commands() const { return *manager_; }

 private:
  std::unique_ptr<TWindowComposer> manager_;
};

template <typename T>
T* Control(const QObject& form, const char* name) {
  T* control = form.findChild<T*>(name);
  EXPECT_NE(control, nullptr) << "no control " << name;
  return control;
}

inline TStringGrid* ClipGrid(const TForm1& f) { return Control<TStringGrid>(f, "ClipGrid"); }
inline TStringGrid* CardGrid(const TForm1& f) { return Control<TStringGrid>(f, "CardGrid"); }
inline TBankTreeWidget* TreeView1(const TForm1& f) {
  return Control<TBankTreeWidget>(f, "TreeView1");
}
inline QTreeWidgetItem* BanksRootNode(const TForm1& f) { return TreeView1(f)->topLevelItem(0); }
inline QTreeWidgetItem* StdClipboardNode(const TForm1& f) { return TreeView1(f)->topLevelItem(1); }
// The tree's node of the bank named `bankName`; null, and the test fails, when there is none.
inline QTreeWidgetItem* BankNode(const TForm1& f, const std::string& bankName) {
  for (int i = 0; i < BanksRootNode(f)->childCount(); ++i)
    if (BanksRootNode(f)->child(i)->text(0).toStdString() == bankName)
      return BanksRootNode(f)->child(i);
  ADD_FAILURE() << "no node " << bankName;
  return nullptr;
}
inline TTextMemo* Memo1(const TForm1& f) { return Control<TTextMemo>(f, "Memo1"); }
inline QTextEdit* RichEdit1(const TForm1& f) { return Control<QTextEdit>(f, "RichEdit1"); }
inline QTabWidget* Viewer(const TForm1& f) { return Control<QTabWidget>(f, "Viewer"); }
inline QTabWidget* PageControl1(const TForm1& f) { return Control<QTabWidget>(f, "PageControl1"); }
inline QWidget* TabSheet(const TForm1& f, int page) { return Viewer(f)->widget(page); }
inline QLabel* Image1(const TForm1& f) { return Control<QLabel>(f, "Image1"); }
inline QWidget* ImagePanel(const TForm1& f) { return Control<QWidget>(f, "ImagePanel"); }
inline QWidget* Panel1(const TForm1& f) { return Control<QWidget>(f, "Panel1"); }
inline QWidget* Panel3(const TForm1& f) { return Control<QWidget>(f, "Panel3"); }
// Null until the HTML page was first needed.
inline QTextBrowser* Browser(const TForm1& f) { return f.findChild<QTextBrowser*>("Browser"); }
inline QLabel* StatusPanel0(const TForm1& f) { return Control<QLabel>(f, "StatusPanel0"); }
inline QLabel* StatusPanel1(const TForm1& f) { return Control<QLabel>(f, "StatusPanel1"); }
inline QTimer* Timer1(const TForm1& f) { return Control<QTimer>(f, "Timer1"); }
inline QToolBar* ToolBar(const TForm1& f, const char* name) { return Control<QToolBar>(f, name); }
inline QToolButton* Button(const TForm1& f, const char* name) {
  return Control<QToolButton>(f, name);
}
inline QMenu* Menu(const TForm1& f, const char* name) { return Control<QMenu>(f, name); }

// The action of a command, by its name or its twin's.
inline QAction* Action(const TForm1& f, const char* name) {
  QAction* action = f.Action(name);
  if (!action) action = f.findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << "no action " << name;
  return action;
}

// What a user does to run a command from its menu: the menu opens (the actions follow the
// rules), the item must be enabled, and it is chosen.
inline void TriggerAction(TForm1& f, const char* name,
                          std::source_location where = std::source_location::current()) {
  f.UpdateActions();
  QAction* action = Action(f, name);
  ASSERT_NE(action, nullptr);
  ASSERT_TRUE(action->isEnabled()) << name << " is disabled (line " << where.line() << ")";
  action->trigger();
}

// A command whose item is disabled, which a key or a stale tool button may still reach: the test
// then runs its handler, whose own guard must refuse.
inline void ExpectDisabled(TForm1& f, const char* name) {
  f.UpdateActions();
  EXPECT_FALSE(Action(f, name)->isEnabled()) << name;
}

}  // namespace kestrix::test
