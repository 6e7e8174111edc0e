#!/usr/bin/env python3
"""Writes src/search/CodePageTables.cpp: the Unicode characters of the upper halves of the
single-byte code pages a Rich Text document may name, and the two-byte characters of the East
Asian ones, as Python's codecs decode them. Windows-1252 is not here (base/FieldText has it).

Run it from the repository's root, then format the result:
    python3 scripts/make-code-pages.py > src/search/CodePageTables.cpp
    bash scripts/format.sh
"""
import sys

SINGLE = [(1250, "cp1250"), (1251, "cp1251"), (1253, "cp1253"), (1254, "cp1254"),
          (1255, "cp1255"), (1256, "cp1256"), (1257, "cp1257"), (1258, "cp1258"),
          (874, "cp874"), (437, "cp437"), (737, "cp737"), (775, "cp775"), (850, "cp850"),
          (852, "cp852"), (855, "cp855"), (857, "cp857"), (860, "cp860"), (861, "cp861"),
          (862, "cp862"), (863, "cp863"), (864, "cp864"), (865, "cp865"), (866, "cp866"),
          (869, "cp869"), (10000, "mac_roman"), (20866, "koi8_r")]
DOUBLE = [(932, "cp932"), (936, "gbk"), (949, "cp949"), (950, "cp950")]
REPLACEMENT = 0xFFFD


def decode(codec, data):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return REPLACEMENT
    return ord(text) if len(text) == 1 and ord(text) <= 0xFFFF else REPLACEMENT


def write_array(out, name, values):
    out.write("const char16_t %s[] = {\n" % name)
    for i in range(0, len(values), 12):
        out.write("    " + ", ".join("0x%04X" % v for v in values[i:i + 12]) + ",\n")
    out.write("};\n\n")


out = sys.stdout
out.write("// Made by scripts/make-code-pages.py from Python's codecs: do not edit by hand.\n")
out.write('#include "search/CodePageTables.h"\n\nnamespace kestrix {\n\n')
out.write("// clang-format off\n")
for page, codec in SINGLE:
    write_array(out, "UpperHalf%d" % page, [decode(codec, bytes([b])) for b in range(0x80, 0x100)])
for page, codec in DOUBLE:
    singles = [decode(codec, bytes([b])) for b in range(0x80, 0x100)]
    pairs = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            value = decode(codec, bytes([lead, trail]))
            pairs.append(0 if value == REPLACEMENT else value)
    write_array(out, "Singles%d" % page, singles)
    write_array(out, "Pairs%d" % page, pairs)
out.write("// clang-format on\n\n")
out.write("const TSingleByteTable SingleByteTables[] = {\n")
for page, _ in SINGLE:
    out.write("    {%d, UpperHalf%d},\n" % (page, page))
out.write("};\nconst std::size_t SingleByteTableCount = std::size(SingleByteTables);\n\n")
out.write("const TDoubleByteTable DoubleByteTables[] = {\n")
for page, _ in DOUBLE:
    out.write("    {%d, Singles%d, Pairs%d},\n" % (page, page, page))
out.write("};\nconst std::size_t DoubleByteTableCount = std::size(DoubleByteTables);\n\n")
out.write("}  // namespace kestrix\n")
