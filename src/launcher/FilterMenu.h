#pragma once
// The paste and copy menus of the launcher: typing letters narrows the clipboards listed to those
// that match what was typed; digits still choose a clipboard by its number.
#include <QMenu>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "launcher/LauncherMenus.h"

namespace kestrix {

class TFilterMenu : public QMenu {
 public:
  // The rows to list for a filter ("" for all of them).
  using TRowsFor = std::function<std::vector<TMenuRow>(const std::string& filter)>;

  // `emptyText` shows, disabled, when there is no row at all.
  TFilterMenu(TRowsFor rowsFor, QString emptyText);
  // Lists the rows for the filter typed so far.
  void Fill();
  QString Filter() const { return filter_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TRowsFor rowsFor_;
  QString emptyText_;
  QString filter_;
};

// Adds the rows as the menu's items, each carrying its row's Index.
void AddMenuRows(QMenu& menu, const std::vector<TMenuRow>& rows);

}  // namespace kestrix
