#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "window/Form1.h"

namespace kestrix {

// The eight 16 x 16 images of the tree's image list, drawn from our SVG resources.
const QIcon& TreeImage(int index) {
  static const char* const files[8] = {"banks-root",  "bank-local",    "bank-network",
                                       "bank-linked", "std-clipboard", "lock-header",
                                       "unlocked",    "locked"};
  static QIcon images[8];
  static bool drawn = false;
  if (!drawn) {
    drawn = true;
    for (int i = 0; i < 8; ++i) {
      QSvgRenderer renderer(QString(":/tree/%1.svg").arg(files[i]));
      QPixmap pixmap(16, 16);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      renderer.render(&painter);
      painter.end();
      images[i] = QIcon(pixmap);
    }
  }
  return images[index & 7];
}

}  // namespace kestrix
