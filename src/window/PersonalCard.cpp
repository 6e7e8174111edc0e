// The personal card: twenty named fields whose contents are edited in place.
#include "base/FieldText.h"
#include "window/Form1.h"
#include "window/StringGrid.h"

namespace kestrix {

std::string TForm1::CardContents(int field) const {
  return CardGrid->Cell(1, field + 1).toStdString();
}

void TForm1::Renamefield1Click() {
  if (CardGrid->Row() > 0) RenameCardField(CardGrid->Row());
}

void TForm1::Clearfield1Click() {
  if (CardGrid->Row() > 0) CardGrid->SetCell(1, CardGrid->Row(), "");
}

void TForm1::CardGridDblClick() {
  const QPoint pos = CardGrid->viewport()->mapFromGlobal(QCursor::pos());
  const int row = CardGrid->RowAt(pos);
  if (CardGrid->ColAt(pos) == 0 && row > 0) RenameCardField(row);
}

void TForm1::RenameCardField(int row) {
  const int field = row - 1;
  std::string name = CardName(options_, field);
  if (!platform_.Dialogs.InputQuery("Renaming field", "Enter the new field name:", name)) return;
  SetCardName(options_, field, name);
  CardGrid->SetCell(0, row, QString::fromStdString(CardName(options_, field)));
}

}  // namespace kestrix
