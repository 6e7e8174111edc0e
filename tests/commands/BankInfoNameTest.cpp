// Bank Information with a bank name longer than its line: cut to the room there is, beside the
// buttons, and shown whole as the tool tip.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "base/FieldText.h"
#include "commands/BankInfoForm.h"
#include "store/Banks.h"
#include "support/ScriptedPlatform.h"

namespace kestrix {
namespace {

TEST(BankInfoName, ALongNameIsCutToItsLineAndShownWholeAsTheToolTip) {
  test::TScriptedHelp help;
  TBankInfoForm dialog(help);
  TBankItem bank;
  bank.Entry.Kind = bkLocal;
  const std::string longName =
      "Quotations for the renovation of the north wing, with the suppliers' answers of March "
      "and the revised drawings";
  SetFieldText(bank.Header.Name, longName);
  SetFieldText(bank.Entry.FileName, "Quotes");
  dialog.FillBankInfo(bank);
  dialog.show();
  QApplication::processEvents();

  QLabel* name = dialog.findChild<QLabel*>("Label7");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->toolTip().toStdString(), longName);
  EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
  EXPECT_LT(name->geometry().right(), dialog.Button1->geometry().left()) << "under the buttons";
  EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();

  // A name that fits shows as it is, without a tool tip.
  SetFieldText(bank.Header.Name, "Work");
  dialog.FillBankInfo(bank);
  EXPECT_EQ(name->text(), "Work");
  EXPECT_TRUE(name->toolTip().isEmpty());
}

}  // namespace
}  // namespace kestrix
