#pragma once
// Unicode and HTML data the search needs, made by scripts/make-search-tables.py.
#include <cstddef>

namespace kestrix {

// A code point and what full case folding makes of it: one to three code points, zero-padded.
struct TCaseFold {
  char32_t From;
  char32_t To[3];
};
// Every code point from U+0080 on that folding changes, in code point order. ASCII folds as
// lower case and is not listed.
extern const TCaseFold CaseFolds[];
extern const std::size_t CaseFoldCount;

// A named character reference of HTML ("amp" for "&amp;"), in name order.
struct TNamedEntity {
  const char* Name;
  char32_t Code;
};
extern const TNamedEntity NamedEntities[];
extern const std::size_t NamedEntityCount;

}  // namespace kestrix
