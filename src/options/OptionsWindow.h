#pragma once
// What LoadOptions, SaveOptions and the layout functions ask of the main window. The main
// window implements both interfaces; tests supply fakes. Plain C++, no Qt.
#include <string>

namespace kestrix {

inline constexpr int GridLayoutColumns = 5;  // clipboard grid columns 0 to 4 are remembered

struct TWindowBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The parts of the main window's geometry that the options record remembers.
class IWindowGeometry {
 public:
  virtual ~IWindowGeometry() = default;

  // The window's frame in screen pixels, as it is now (its normal bounds when maximized or
  // minimized are not asked for: only the current ones are saved).
  virtual TWindowBounds Bounds() const = 0;
  virtual void SetBounds(const TWindowBounds& bounds) = 0;
  // 0 normal, 1 minimized, 2 maximized (RestoreWindowLayout passes no other value).
  virtual int State() const = 0;
  virtual void SetState(int state) = 0;
  // The screen the window is centred on when no layout was ever saved.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // Width of the left panel (bank tree and personal card pages).
  virtual int TreePanelWidth() const = 0;
  virtual void SetTreePanelWidth(int width) = 0;
  // Height of the clipboard grid above the viewer.
  virtual int GridHeight() const = 0;
  virtual void SetGridHeight(int height) = 0;
  // Clipboard grid column widths; `column` is 0 to GridLayoutColumns - 1.
  virtual int ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
};

// The window-side steps of reading and writing the options file.
class IOptionsWindow : public IWindowGeometry {
 public:
  // LoadOptions: true before the first bank node is added, false after the last one (also when
  // adding failed). The window keeps its `Filling` mark in step, so adding nodes does not
  // refresh the grid and viewer.
  virtual void SetFilling(bool on) = 0;

  // LoadOptions: appends a child node for the bank at `bankIndex` of the bank list under the
  // tree's root node of banks. Called once per bank, in list order, with the bank's
  // `FileName` as display text and the image (and selected image) index: 1 local,
  // 2 network, 3 linked, 0 for a kind this program does not know.
  virtual void AddBankNode(int bankIndex, const std::string& caption, int imageIndex) = 0;

  // LoadOptions, after the nodes, only when the bank list is not empty: selects the node of
  // the bank at `bankIndex` (always a valid index), or the root node of banks for -1. The
  // selection is handled as any selection change (the grid and viewer are filled).
  virtual void SelectBankNode(int bankIndex) = 0;

  // LoadOptions, last step, only when a valid options file was read: the personal card's
  // value cell of field `field` (0 to 19, grid row field + 1, column 1). UTF-8 text.
  virtual void SetCardContents(int field, const std::string& text) = 0;

  // SaveOptions: the text of that value cell now (UTF-8; cut to the field when stored).
  virtual std::string CardContents(int field) const = 0;
};

}  // namespace kestrix
