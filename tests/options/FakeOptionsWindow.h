#pragma once
// A main window for options tests: keeps the geometry and the card's value column, and logs
// the geometry it is given in order.
#include <string>
#include <vector>

#include "options/Options.h"

namespace kestrix::test {

class TFakeOptionsWindow : public IOptionsWindow {
 public:
  std::vector<std::string> Log;  // "bounds 1 2 3 4", "state 2"
  std::string Cards[CardFieldCount];

  TWindowBounds WindowBounds{0, 0, 693, 490};
  int WindowState = 0;
  int Screen[2] = {1920, 1080};
  int PanelWidth = 220, ClipGridHeight = 112;
  int Columns[GridLayoutColumns] = {64, 20, 60, 60, 100};

  TWindowBounds Bounds() const override { return WindowBounds; }
  void SetBounds(const TWindowBounds& b) override {
    WindowBounds = b;
    Log.push_back("bounds " + std::to_string(b.Left) + " " + std::to_string(b.Top) + " " +
                  std::to_string(b.Width) + " " + std::to_string(b.Height));
  }
  int State() const override { return WindowState; }
  void SetState(int state) override {
    WindowState = state;
    Log.push_back("state " + std::to_string(state));
  }
  int ScreenWidth() const override { return Screen[0]; }
  int ScreenHeight() const override { return Screen[1]; }
  int TreePanelWidth() const override { return PanelWidth; }
  void SetTreePanelWidth(int width) override { PanelWidth = width; }
  int GridHeight() const override { return ClipGridHeight; }
  void SetGridHeight(int height) override { ClipGridHeight = height; }
  int ColumnWidth(int column) const override { return Columns[column]; }
  void SetColumnWidth(int column, int width) override { Columns[column] = width; }

  std::string CardContents(int field) const override { return Cards[field]; }
};

}  // namespace kestrix::test
