#!/usr/bin/env python3
"""Writes src/search/SearchTables.cpp: the full Unicode case folding (the C and F mappings, as
Python's str.casefold() applies them) of every code point that folding changes, and the named
character references of HTML 4 with the code points they stand for.

Run it from the repository's root when the tables should follow a newer Unicode version (the
Python that runs it decides which), then format the result:
    python3 scripts/make-search-tables.py > src/search/SearchTables.cpp
    bash scripts/format.sh
"""
import html.entities
import sys
import unicodedata

out = sys.stdout
out.write("// Made by scripts/make-search-tables.py from Python's own Unicode data (version %s):\n"
          % unicodedata.unidata_version)
out.write("// do not edit by hand.\n")
out.write('#include "search/SearchTables.h"\n\nnamespace kestrix {\n\n')

folds = []
for code in range(0x80, 0x110000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    folded = chr(code).casefold()
    if folded != chr(code):
        targets = [ord(c) for c in folded]
        assert len(targets) <= 3, hex(code)
        folds.append((code, targets + [0] * (3 - len(targets))))

out.write("const TCaseFold CaseFolds[] = {\n")
for code, (a, b, c) in folds:
    out.write("    {0x%X, {0x%X, 0x%X, 0x%X}},\n" % (code, a, b, c))
out.write("};\nconst std::size_t CaseFoldCount = sizeof CaseFolds / sizeof CaseFolds[0];\n\n")

out.write("const TNamedEntity NamedEntities[] = {\n")
for name, code in sorted(html.entities.name2codepoint.items()):
    out.write('    {"%s", 0x%X},\n' % (name, code))
out.write("};\nconst std::size_t NamedEntityCount = sizeof NamedEntities / sizeof NamedEntities[0];\n")
out.write("\n}  // namespace kestrix\n")
