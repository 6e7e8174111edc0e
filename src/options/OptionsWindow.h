#pragma once
// What SaveOptions and the layout functions ask of the main window. The main window implements
// both interfaces; tests supply fakes. Plain C++, no Qt.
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

// What saving the options asks of the main window: its geometry, and the personal card's value
// cells as they are now.
class IOptionsWindow : public IWindowGeometry {
 public:
  // The text of field `field`'s value cell (0 to 19; UTF-8, cut to the field when stored).
  virtual std::string CardContents(int field) const = 0;
};

}  // namespace kestrix
