#include "platform/HtmlFormat.h"

#include <cstdio>
#include <optional>

namespace kestrix {

namespace {

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < what.size() && same; ++j) {
      char a = text[i + j], b = what[j];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == b;
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

// The value of "Name:" in the header lines before the document, or nullopt.
std::optional<long long> HeaderNumber(std::string_view header, std::string_view name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == ':') {
      std::string_view digits = line.substr(name.size() + 1);
      bool negative = !digits.empty() && digits[0] == '-';
      if (negative) digits.remove_prefix(1);
      if (digits.empty() || digits.size() > 12) return std::nullopt;
      long long value = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
      }
      return negative ? -value : value;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string MakeHtmlFormat(std::string_view html) {
  std::size_t zero = html.find('\0');
  if (zero != std::string_view::npos) html = html.substr(0, zero);

  std::size_t fragmentStart = 0, fragmentEnd = html.size();
  constexpr std::string_view startMark = "<!--startfragment-->", endMark = "<!--endfragment-->";
  if (std::size_t start = FindNoCase(html, startMark); start != std::string_view::npos) {
    fragmentStart = start + startMark.size();
    std::size_t end = FindNoCase(html, endMark, fragmentStart);
    if (end != std::string_view::npos) fragmentEnd = end;
  } else if (std::size_t body = FindNoCase(html, "<body"); body != std::string_view::npos) {
    std::size_t close = html.find('>', body);
    if (close != std::string_view::npos) {
      fragmentStart = close + 1;
      std::size_t end = FindNoCase(html, "</body", fragmentStart);
      if (end != std::string_view::npos) fragmentEnd = end;
    }
  }

  const std::size_t base = HtmlFormatHeaderSize;
  char header[HtmlFormatHeaderSize + 1];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
                "EndFragment:%010zu\r\n",
                base, base + html.size(), base + fragmentStart, base + fragmentEnd);
  std::string data(header, HtmlFormatHeaderSize);
  data.append(html);
  data.push_back('\0');
  return data;
}

std::string HtmlFromHtmlFormat(std::string_view data) {
  std::size_t zero = data.find('\0');
  if (zero != std::string_view::npos) data = data.substr(0, zero);
  if (data.substr(0, 8) != "Version:") return std::string(data);

  // The header ends where the first line that is not "Name:value" begins; the offsets are
  // only trusted within the data.
  std::size_t headerEnd = 0;
  while (headerEnd < data.size() && data[headerEnd] != '<') {
    std::size_t end = data.find('\n', headerEnd);
    if (end == std::string_view::npos) {
      headerEnd = data.size();
      break;
    }
    headerEnd = end + 1;
  }
  std::string_view header = data.substr(0, headerEnd);
  auto inRange = [&](std::optional<long long> from, std::optional<long long> to) {
    return from && to && *from >= 0 && *from <= *to &&
           static_cast<unsigned long long>(*to) <= data.size();
  };
  auto startHtml = HeaderNumber(header, "StartHTML"), endHtml = HeaderNumber(header, "EndHTML");
  if (inRange(startHtml, endHtml))
    return std::string(data.substr(*startHtml, *endHtml - *startHtml));
  auto startFragment = HeaderNumber(header, "StartFragment");
  auto endFragment = HeaderNumber(header, "EndFragment");
  if (inRange(startFragment, endFragment))
    return std::string(data.substr(*startFragment, *endFragment - *startFragment));
  return std::string(data.substr(headerEnd));
}

}  // namespace kestrix
