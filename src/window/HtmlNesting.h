#pragma once
// Deeply nested HTML made shallow enough for the viewer to lay out at once. Plain C++.
#include <string>
#include <string_view>

namespace kestrix {

// Elements nested deeper than this lose their tags (their contents stay); the RTF reader
// keeps groups to the same depth.
inline constexpr int MaxHtmlNesting = 200;

// `html` with the start and end tags of elements opened beyond `maxDepth` open elements left
// out. Text, comments, scripts and every other tag pass unchanged; elements whose end tag may
// be left out (p, li, td ...) and empty elements are not counted, so ordinary pages stay as
// they are.
std::string LimitHtmlNesting(std::string_view html, int maxDepth = MaxHtmlNesting);

}  // namespace kestrix
