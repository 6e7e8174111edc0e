#pragma once
// The text viewer's font as the options record describes it; the settings dialog's sample
// follows the same rule.
#include <QFont>
#include <QString>

#include <string>
#include <vector>

#include "options/Options.h"

namespace kestrix {

// A font of `family` whose character cell (ascent + descent) is at most `cellHeight` pixels and as
// close to it as the font allows: the viewer font's stored height means the cell, not the em
// size. A negative height is the em size in pixels; 0 keeps the default size.
QFont FontWithCellHeight(const QString& family, int cellHeight);

// The viewer's font: `ViewerFontName` at the cell height `ViewerFontSize` when that family is
// among `installedFamilies`. Otherwise the desktop's fixed-width font at its own size: the
// stored default names a family that Linux desktops lack, and its 8-pixel cell would be
// unreadable; the record itself is left as it is.
QFont ViewerFont(const TOptionsRecord& options, const std::vector<std::string>& installedFamilies);

}  // namespace kestrix
