#include "options/dialog/ViewerFont.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

namespace kestrix {

QFont FontWithCellHeight(const QString& family, int cellHeight) {
  QFont font(family);
  // Heights beyond any screen come only from a damaged options file.
  constexpr int MaxHeight = 500;
  if (cellHeight < 0) {
    font.setPixelSize(std::min(-std::max(cellHeight, -MaxHeight), MaxHeight));
  } else if (cellHeight > 0) {
    const int target = std::min(cellHeight, MaxHeight);
    int pixels = target;
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > target) font.setPixelSize(--pixels);
  }
  return font;
}

QFont ViewerFont(const TOptionsRecord& options, const std::vector<std::string>& installedFamilies) {
  const std::string family = ViewerFontName(options);
  if (std::find(installedFamilies.begin(), installedFamilies.end(), family) ==
      installedFamilies.end())
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return FontWithCellHeight(QString::fromStdString(family), options.ViewerFontSize);
}

}  // namespace kestrix
