#pragma once
// Icons that carry their own disabled look: grey and half transparent, drawn from the enabled
// look at whatever size and pixel ratio is asked for. The look Qt would make instead depends on
// the style and the desktop's colours: it keeps grey pictures as strong as when enabled and
// tints the rest with the window colour, so that a disabled button can look enabled.
#include <QIcon>
#include <QImage>

namespace kestrix {

// `icon` as it is, except for its QIcon::Disabled pixmaps.
QIcon WithGreyDisabledLook(const QIcon& icon);

// The disabled look of one picture: each pixel's brightness as grey, at half its opacity.
QImage GreyedOut(const QImage& picture);

}  // namespace kestrix
