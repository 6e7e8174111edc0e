// The message, input and file boxes as the user meets them: a frame with only a close button,
// an input box wide enough for its caption and a 40-character name, and file dialogs that
// start where the user last took a file of the same kind.
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "support/ScopedEnv.h"
#include "platform/linux/QtDialogs.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

using test::TEnv;

// Hands the next modal box, once it is up, to `act`, which must close it.
void OnNextBox(const std::function<void(QWidget&)>& act) {
  QTimer::singleShot(0, [act] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) {
      ADD_FAILURE() << "no box";
      return;
    }
    act(*box);
  });
}

void ExpectOnlyACloseButton(const QWidget& box) {
  const Qt::WindowFlags flags = box.windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "buttons left to the platform";
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST(QtDialogs, MessageAndInputBoxesHaveOnlyACloseButton) {
  TQtDialogs dialogs;
  bool seen = false;
  OnNextBox([&](QWidget& box) {
    seen = qobject_cast<QMessageBox*>(&box) != nullptr;
    ExpectOnlyACloseButton(box);
    static_cast<QDialog&>(box).reject();
  });
  dialogs.MessageBox("Do you want to delete the bank?", "Confirmation", TMsgIcon::Question,
                     TMsgButtons::YesNo);
  EXPECT_TRUE(seen);

  seen = false;
  OnNextBox([&](QWidget& box) {
    seen = qobject_cast<QInputDialog*>(&box) != nullptr;
    ExpectOnlyACloseButton(box);
    static_cast<QDialog&>(box).reject();
  });
  std::string name = "Work";
  dialogs.InputQuery("Renaming bank", "Enter the new bank name:", name);
  EXPECT_TRUE(seen);
}

TEST(QtDialogs, InputBoxShowsItsCaptionAndA40CharacterNameWhole) {
  TQtDialogs dialogs;
  const std::string caption = "Renaming clipboard 07";
  std::string name = "Minutes of the monthly budget meeting 12";
  ASSERT_EQ(name.size(), 40u);
  bool seen = false;
  OnNextBox([&](QWidget& box) {
    auto* edit = box.findChild<QLineEdit*>();
    seen = edit != nullptr;
    if (!edit) return static_cast<QDialog&>(box).reject();
    // The whole name fits: with the cursor after its last character, the cursor is still
    // inside the field.
    edit->end(false);
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_LE(cursor.right(), edit->contentsRect().right());
    // The title bar holds the caption beside the window's icon and close button.
    const QFontMetrics titleMetrics(box.font());
    EXPECT_GE(box.width(), titleMetrics.horizontalAdvance(QString::fromStdString(caption)) +
                               3 * titleMetrics.height());
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "of one size, so that none maximises it";
    static_cast<QDialog&>(box).reject();
  });
  dialogs.InputQuery(caption, "Enter the new clipboard name:", name);
  EXPECT_TRUE(seen);
}

TEST(QtDialogs, FileDialogsStartWhereTheLastFileOfTheirKindWasTaken) {
  test::TTempDir dir;
  const std::string home = dir.Path() + "home";
  TEnv homeVariable("HOME", home);
  for (const char* file : {"home/a.ckb", "archives/old.ckb", "banks/Work.clb", "bin/edit"}) {
    std::filesystem::create_directories(std::filesystem::path(dir / file).parent_path());
    std::ofstream(dir / file) << "x";
  }
  struct TStep {
    TFileKind Kind;
    bool Save;
    std::string StartsIn;
    std::optional<std::string> Chosen;  // nullopt: Cancel
  };
  const std::vector<TStep> steps = {
      {TFileKind::Archive, false, home, dir / "archives/old.ckb"},
      {TFileKind::Bank, false, home, dir / "banks/Work.clb"},
      {TFileKind::Archive, true, dir / "archives", dir / "home/new.ckb"},
      {TFileKind::Program, false, home, std::nullopt},  // a cancelled dialog teaches nothing
      {TFileKind::Program, false, home, dir / "bin/edit"},
      {TFileKind::Archive, false, home, std::nullopt},
      {TFileKind::Bank, true, dir / "banks", std::nullopt},
      {TFileKind::Program, false, dir / "bin", std::nullopt},
  };
  TQtDialogs dialogs;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const TStep& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    std::optional<std::string> startedIn;
    OnNextBox([&](QWidget& box) {
      auto* dialog = qobject_cast<QFileDialog*>(&box);
      if (!dialog) return static_cast<QDialog&>(box).reject();
      startedIn = dialog->directory().absolutePath().toStdString();
      ExpectOnlyACloseButton(box);
      if (!step.Chosen) return dialog->reject();
      dialog->selectFile(QString::fromStdString(*step.Chosen));
      static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
    std::string fileName;
    const bool chosen = step.Save ? dialogs.SaveFileDialog(step.Kind, "Any|*", fileName)
                                  : dialogs.OpenFileDialog(step.Kind, "Any|*", fileName);
    EXPECT_EQ(startedIn, step.StartsIn);
    EXPECT_EQ(chosen, step.Chosen.has_value());
    EXPECT_EQ(fileName, step.Chosen.value_or(""));
  }
}

}  // namespace
}  // namespace kestrix
