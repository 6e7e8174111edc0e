#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "window/Form1.h"

namespace kestrix {

// The 16 x 16 images of the tree's image list, drawn from our SVG resources.
const QIcon& TreeImage(int index) {
  constexpr int count = 9;
  static const char* const files[count] = {"banks-root",  "bank-local",    "bank-network",
                                           "bank-linked", "std-clipboard", "lock-header",
                                           "unlocked",    "locked",        "bank-history"};
  static QIcon images[count];
  static bool drawn = false;
  if (!drawn) {
    drawn = true;
    for (int i = 0; i < count; ++i) {
      QSvgRenderer renderer(QString(":/tree/%1.svg").arg(files[i]));
      QPixmap pixmap(16, 16);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      painter.end();
      images[i] = QIcon(pixmap);
    }
  }
  return images[index >= 0 && index < count ? index : 0];
}

}  // namespace kestrix
