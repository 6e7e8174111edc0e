#include "window/DisabledLook.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace kestrix {

QImage GreyedOut(const QImage& picture) {
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
    }
  }
  return image;
}

namespace {

// Hands every request to the wrapped icon; the disabled mode is drawn from its normal mode.
class TGreyDisabledEngine : public QIconEngine {
 public:
  explicit TGreyDisabledEngine(QIcon icon) : icon_(std::move(icon)) {}

  // `size` is in device pixels: QIcon has already applied the pixel ratio.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (mode != QIcon::Disabled) return icon_.pixmap(size, 1.0, mode, state);
    return QPixmap::fromImage(GreyedOut(icon_.pixmap(size, 1.0, QIcon::Normal, state).toImage()));
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    const QSize shown = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                      (rect.height() - shown.height()) / 2),
                              shown),
                        picture);
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_.actualSize(size, mode == QIcon::Disabled ? QIcon::Normal : mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon_.availableSizes(mode == QIcon::Disabled ? QIcon::Normal : mode, state);
  }
  QString iconName() override { return icon_.name(); }
  bool isNull() override { return icon_.isNull(); }
  QString key() const override { return QStringLiteral("kestrix-grey-disabled"); }
  QIconEngine* clone() const override { return new TGreyDisabledEngine(icon_); }

 private:
  QIcon icon_;
};

}  // namespace

QIcon WithGreyDisabledLook(const QIcon& icon) {
  if (icon.isNull()) return icon;
  return QIcon(new TGreyDisabledEngine(icon));
}

}  // namespace kestrix
