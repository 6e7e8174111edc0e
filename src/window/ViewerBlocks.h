#pragma once
// Reading the viewer's text, HTML and RTF blocks, and the HTML page's browser.
#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <string_view>

#include "base/MemoryBlock.h"

namespace kestrix {

// The block's bytes up to its first zero, or all of them when it has none.
std::string_view BlockText(const THandle& block);

// What "tmp.htm" receives for an "HTML Format" text: from the first "<" on (skipping the
// description lines), or the whole text when it holds no "<".
std::string_view HtmlFileContents(std::string_view text);

// Writes HtmlFileContents(text) to `path`, nested no deeper than the viewer lays out at once
// (LimitHtmlNesting), replacing the file; false when it cannot be written.
bool WriteHtmlFileTo(const std::string& path, std::string_view text);

// The HTML page: shows a local file by path and an empty page for "about:"; never fetches
// anything from the network (remote images and style sheets stay away, links do not navigate).
class TLocalBrowser : public QTextBrowser {
 public:
  explicit TLocalBrowser(QWidget* parent = nullptr);

  // "about:" (or an empty text) shows an empty page; anything else is a local file path.
  void Navigate(const QString& target);

  QVariant loadResource(int type, const QUrl& name) override;

  // Addresses of resources that were refused because they are not local.
  QList<QUrl> RefusedResources;

  static bool IsLocalResource(const QUrl& url);
};

}  // namespace kestrix
