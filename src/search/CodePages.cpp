#include "search/CodePages.h"

#include <cstdint>
#include <cstring>

#include "base/FieldText.h"
#include "search/CodePageTables.h"
#include "search/UnicodeText.h"

namespace kestrix {

namespace {

const TSingleByteTable* FindSingleByte(int codePage) {
  for (std::size_t i = 0; i < SingleByteTableCount; ++i)
    if (SingleByteTables[i].CodePage == codePage) return &SingleByteTables[i];
  return nullptr;
}

const TDoubleByteTable* FindDoubleByte(int codePage) {
  for (std::size_t i = 0; i < DoubleByteTableCount; ++i)
    if (DoubleByteTables[i].CodePage == codePage) return &DoubleByteTables[i];
  return nullptr;
}

void AppendDoubleByte(std::string& out, std::string_view bytes, const TDoubleByteTable& table) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      continue;
    }
    if (byte >= DoubleByteLeadFirst && byte <= DoubleByteLeadLast && i + 1 < bytes.size()) {
      const auto trail = static_cast<std::uint8_t>(bytes[i + 1]);
      if (trail >= DoubleByteTrailFirst && trail <= DoubleByteTrailLast) {
        const char16_t code = table.Pairs[(byte - DoubleByteLeadFirst) * DoubleByteRow +
                                          (trail - DoubleByteTrailFirst)];
        if (code != 0) {
          AppendUtf8(out, code);
          ++i;
          continue;
        }
      }
    }
    AppendUtf8(out, table.Singles[byte - 0x80]);
  }
}

}  // namespace

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
  }
}

void AppendCodePageText(std::string& out, std::string_view bytes, int codePage) {
  if (codePage == Utf8CodePage) {
    for (std::size_t pos = 0; pos < bytes.size();) AppendUtf8(out, NextCodePoint(bytes, pos));
    return;
  }
  if (const TDoubleByteTable* table = FindDoubleByte(codePage)) {
    AppendDoubleByte(out, bytes, *table);
    return;
  }
  const TSingleByteTable* table = FindSingleByte(codePage);
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, the bulk of most text, are the same in every single-byte code page.
    std::size_t end = pos;
    for (std::uint64_t eight; end + 8 <= bytes.size(); end += 8) {
      std::memcpy(&eight, bytes.data() + end, 8);
      if (eight & 0x8080808080808080ull) break;
    }
    while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + pos, end - pos);
    if (end == bytes.size()) break;
    const auto byte = static_cast<std::uint8_t>(bytes[end]);
    AppendUtf8(out, table ? table->UpperHalf[byte - 0x80] : Windows1252CodePoint(byte));
    pos = end + 1;
  }
}

}  // namespace kestrix
