#include "platform/ForwardingPage.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "base/FileIo.h"

namespace kestrix {

namespace {

std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The page's name follows from the address, so asking again replaces the page, not adds one.
std::string PageName(const std::string& url) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : url) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "kestrix-%u-%016llx.html", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

std::string ForwardingPageText(const std::string& url) {
  const std::string target = HtmlEscaped(url);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         target +
         "\">\n</head><body>\n"
         "<p><a id=\"target\" href=\"" +
         target + "\">" + target +
         "</a></p>\n"
         "<script>location.replace(document.getElementById(\"target\").href);</script>\n"
         "</body></html>\n";
}

std::string AddressKeepingFragment(const std::string& url, const std::string& folder) {
  if (!url.starts_with("file:") || url.find('#') == std::string::npos) return url;
  const std::string page = folder + "/" + PageName(url);
  const std::string text = ForwardingPageText(url);
  if (!WriteFileAtomically(page, text.data(), text.size())) return url;
  return FileUrl(page);
}

}  // namespace kestrix
