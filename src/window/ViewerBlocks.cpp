#include "window/ViewerBlocks.h"

#include <cstring>

#include "base/FileIo.h"
#include "window/HtmlNesting.h"

namespace kestrix {

std::string_view BlockText(const THandle& block) {
  if (!block) return {};
  const char* data = reinterpret_cast<const char*>(block.Data());
  const void* zero = std::memchr(data, 0, block.Size());
  return std::string_view(data, zero ? static_cast<const char*>(zero) - data : block.Size());
}

std::string_view HtmlFileContents(std::string_view text) {
  const std::size_t start = text.find('<');
  return start == std::string_view::npos ? text : text.substr(start);
}

bool WriteHtmlFileTo(const std::string& path, std::string_view text) {
  // The page's own parser would take minutes over tens of thousands of nested elements.
  const std::string contents = LimitHtmlNesting(HtmlFileContents(text));
  return WriteFileAtomically(path, contents.data(), contents.size());
}

TLocalBrowser::TLocalBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

void TLocalBrowser::Navigate(const QString& target) {
  if (target.isEmpty() || target == QLatin1String("about:")) {
    clear();
    return;
  }
  const QUrl url = QUrl::fromLocalFile(target);
  // The same path again means the file was rewritten: read it anew.
  if (source() == url)
    reload();
  else
    setSource(url, QTextDocument::HtmlResource);
}

bool TLocalBrowser::IsLocalResource(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty()) return url.host().isEmpty();
  return (scheme == QLatin1String("file") && url.host().isEmpty()) ||
         scheme == QLatin1String("qrc");
}

QVariant TLocalBrowser::loadResource(int type, const QUrl& name) {
  if (!IsLocalResource(name)) {
    RefusedResources.append(name);
    return {};
  }
  return QTextBrowser::loadResource(type, name);
}

}  // namespace kestrix
