// The launcher's paste and copy menus as the user types in them: letters narrow the list, Backspace
// widens it again, digits still choose a clipboard by its number.
#include <QAction>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/FilterMenu.h"

namespace kestrix {
namespace {

QStringList Items(const QMenu& menu) {
  QStringList items;
  for (QAction* action : menu.actions())
    if (action->isVisible()) items << (action->isSeparator() ? "-" : action->text());
  return items;
}

TEST(FilterMenuTest, LettersFilterAndDigitsChoose) {
  const std::map<int, std::string> clips = {{1, "pear"}, {3, "apple"}, {4, "grape"}};
  TFilterMenu menu(
      [&](const std::string& filter) {
        std::vector<TMenuRow> rows;
        for (const auto& [number, text] : clips)
          if (text.find(filter) != std::string::npos)
            rows.push_back({number, "&" + std::to_string(number) + "  " + text});
        return rows;
      },
      "(nothing)");
  EXPECT_EQ(Items(menu), QStringList({"&1  pear", "&3  apple", "&4  grape"}));

  QAction* chosen = nullptr;
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(&menu, "ap");
    EXPECT_EQ(Items(menu), QStringList({"Find: ap", "-", "&3  apple", "&4  grape"}));
    QTest::keyClicks(&menu, "x");
    EXPECT_EQ(Items(menu), QStringList({"Find: apx", "-", "(nothing found)"}));
    QTest::keyClick(&menu, Qt::Key_Backspace);
    EXPECT_EQ(menu.Filter(), "ap");
    QTest::keyClick(&menu, Qt::Key_4);  // a digit is no filter: it chooses clipboard 4
  });
  chosen = menu.exec(QPoint(10, 10));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->data().toInt(), 4);
}

}  // namespace
}  // namespace kestrix
