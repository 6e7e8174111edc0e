#pragma once
// A main window for options tests: keeps the geometry and the card's value column, and logs
// the tree calls in order.
#include <stdexcept>
#include <string>
#include <vector>

#include "options/Options.h"

namespace kestrix::test {

class TFakeOptionsWindow : public IOptionsWindow {
 public:
  std::vector<std::string> Log;  // "filling 1", "node 0 A 1", "select -1", "bounds 1 2 3 4"
  std::string Cards[CardFieldCount];
  bool CardsSet = false;
  bool Filling = false;
  int FailAtNode = -1;  // AddBankNode throws for this bank index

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

  void SetFilling(bool on) override {
    Filling = on;
    Log.push_back(on ? "filling 1" : "filling 0");
  }
  void AddBankNode(int bankIndex, const std::string& caption, int imageIndex) override {
    if (!Filling) throw std::logic_error("node added outside Filling");
    if (bankIndex == FailAtNode) throw std::runtime_error("tree failed");
    Log.push_back("node " + std::to_string(bankIndex) + " " + caption + " " +
                  std::to_string(imageIndex));
  }
  void SelectBankNode(int bankIndex) override {
    Log.push_back("select " + std::to_string(bankIndex));
  }
  void SetCardContents(int field, const std::string& text) override {
    Cards[field] = text;
    CardsSet = true;
  }
  std::string CardContents(int field) const override { return Cards[field]; }
};

}  // namespace kestrix::test
