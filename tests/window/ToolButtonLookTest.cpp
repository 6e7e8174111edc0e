// How the tool buttons look when disabled: grey and faint, whatever the desktop's colours, so
// that a button that does nothing never looks like one that does.
#include <QPainter>
#include <QPalette>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "support/FormFixture.h"

namespace kestrix::test {
namespace {

// The largest difference between the colour channels of a pixel that shows (grey has none).
int MostColourful(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < 32) continue;
      most = std::max(most, std::max({qRed(p), qGreen(p), qBlue(p)}) -
                                std::min({qRed(p), qGreen(p), qBlue(p)}));
    }
  return most;
}

// How much the pixmap stands out from `background` when drawn on it: the summed difference in
// brightness over its pixels.
double Contrast(const QPixmap& pixmap, const QColor& background) {
  QImage canvas(pixmap.size(), QImage::Format_RGB32);
  canvas.setDevicePixelRatio(pixmap.devicePixelRatio());
  canvas.fill(background);
  QPainter painter(&canvas);
  painter.drawPixmap(0, 0, pixmap);
  painter.end();
  double sum = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      sum += std::abs(qGray(canvas.pixel(x, y)) - qGray(background.rgb()));
  return sum;
}

// The application's colours for the length of a test, put back afterwards.
struct TPaletteScope {
  explicit TPaletteScope(const QPalette& palette) : Saved(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~TPaletteScope() { QApplication::setPalette(Saved); }
  QPalette Saved;
};

class ToolButtonLookTest : public FormTest {
 protected:
  ToolButtonLookTest() { platform.Dialogs.Strict = true; }
};

TEST_F(ToolButtonLookTest, EveryDisabledIconIsGreyAndFainterThanTheEnabledOne) {
  // A linked bank with the pasting right only: Rename and Edit contents are disabled.
  WriteOptions(0, {MakeBank("Linked", bkLinked, baPasting, {}, {1})});
  TForm1& f = Start();
  QApplication::setActiveWindow(&f);
  ClipGrid(f)->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ToolBar(f, "ToolBar2")->isVisible());
  ASSERT_FALSE(Button(f, "TBRenameClip")->isEnabled());
  ASSERT_FALSE(Button(f, "TBEditContents")->isEnabled());

  // The desktop's light colours as they are, a dark scheme, and a light scheme of warm tints.
  const struct {
    const char* Name;
    QPalette Palette;
  } schemes[] = {{"as it is", QApplication::palette()},
                 {"dark", QPalette(QColor(49, 54, 59))},
                 {"warm", QPalette(QColor(238, 226, 196))}};
  for (const auto& scheme : schemes) {
    TPaletteScope colours(scheme.Palette);
    const QColor background = QApplication::palette().color(QPalette::Disabled, QPalette::Window);
    for (QToolButton* button :
         {Button(f, "TBNewLocal"), Button(f, "TBNewShared"), Button(f, "TBNewLinked"),
          Button(f, "TBDeleteBank"), Button(f, "TBClearBank"), Button(f, "TBLockBank"),
          Button(f, "TBCopyClip"), Button(f, "TBPasteClip"), Button(f, "TBClearClip"),
          Button(f, "TBLockClip"), Button(f, "TBStartText"), Button(f, "TBRenameClip"),
          Button(f, "TBEditContents")}) {
      // At the screen's pixel ratio and at twice it, as on a high-density screen.
      for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(std::string(scheme.Name) + " colours, " + button->text().toStdString() +
                     ", ratio " + std::to_string(static_cast<int>(ratio)));
        const QIcon icon = button->icon();
        const QPixmap normal = icon.pixmap(button->iconSize(), ratio, QIcon::Normal);
        const QPixmap disabled = icon.pixmap(button->iconSize(), ratio, QIcon::Disabled);
        ASSERT_FALSE(normal.isNull());
        ASSERT_EQ(disabled.size(), normal.size());
        EXPECT_LE(MostColourful(disabled), 4) << "grey";
        EXPECT_LT(Contrast(disabled, background), 0.7 * Contrast(normal, background))
            << "fainter than enabled";
      }
    }
  }
}

}  // namespace
}  // namespace kestrix::test
