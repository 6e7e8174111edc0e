#include "window/ViewerBlocks.h"
#include "window/HtmlNesting.h"

#include <QApplication>
#include <QImage>
#include <QTextDocument>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

THandle Block(const std::string& bytes) { return THandle::FromBytes(bytes.data(), bytes.size()); }

TEST(BlockText, StopsAtTheFirstZeroAndAtTheBlockEnd) {
  EXPECT_EQ(BlockText(Block(std::string("ab\0cd", 5))), "ab");
  EXPECT_EQ(BlockText(Block("abc")), "abc");  // no zero: the whole block, nothing beyond
  EXPECT_EQ(BlockText(Block(std::string("\0x", 2))), "");
  EXPECT_EQ(BlockText(THandle()), "");
  EXPECT_EQ(BlockText(THandle::Sentinel()), "");
}

TEST(HtmlFile, SkipsTheDescriptionLines) {
  const std::string block =
      "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000170\r\nStartFragment:00000131\r\n"
      "EndFragment:00000134\r\n<html><body><!--StartFragment-->x<!--EndFragment--></body></html>";
  EXPECT_EQ(HtmlFileContents(block),
            "<html><body><!--StartFragment-->x<!--EndFragment--></body></html>");
  EXPECT_EQ(HtmlFileContents("no markup at all"), "no markup at all");
  EXPECT_EQ(HtmlFileContents(""), "");

  test::TTempDir dir;
  ASSERT_TRUE(WriteHtmlFileTo(dir / "tmp.htm", "Version:1.0\r\n<p>new</p>"));
  EXPECT_EQ(test::ReadBytes(dir / "tmp.htm"), test::Bytes("<p>new</p>"));
  ASSERT_TRUE(WriteHtmlFileTo(dir / "tmp.htm", "plain"));  // replaces the earlier file
  EXPECT_EQ(test::ReadBytes(dir / "tmp.htm"), test::Bytes("plain"));
  EXPECT_FALSE(WriteHtmlFileTo(dir / "missing/tmp.htm", "<p>x</p>"));
}

// A listening socket on the loopback interface that records whether anyone connected.
class TListener {
 public:
  TListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~TListener() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }
  bool SomeoneConnected() const {
    const int client = accept(fd_, nullptr, nullptr);
    if (client >= 0) close(client);
    return client >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LocalBrowser, ShowsLocalFilesAndNeverFetchesRemoteResources) {
  TListener server;
  ASSERT_NE(server.Port(), 0);
  const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());

  test::TTempDir dir;
  QImage local(5, 4, QImage::Format_RGB32);
  local.fill(Qt::green);
  ASSERT_TRUE(local.save(QString::fromStdString(dir / "local.png")));
  const std::string html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" +
                           (remote + "style.css").toStdString() +
                           "\"></head><body><p>Local page</p><img src=\"local.png\"><img src=\"" +
                           (remote + "remote.png").toStdString() +
                           "\"><img src=\"//127.0.0.1:" + std::to_string(server.Port()) +
                           "/x.png\"></body></html>";
  ASSERT_TRUE(WriteHtmlFileTo(dir / "tmp.htm", html));

  TLocalBrowser browser;
  browser.resize(300, 200);
  browser.show();
  browser.Navigate(QString::fromStdString(dir / "tmp.htm"));
  browser.grab();  // lays out and paints, which loads the images
  QApplication::processEvents();

  EXPECT_TRUE(browser.toPlainText().contains("Local page"));
  const QImage shown =
      browser.document()->resource(QTextDocument::ImageResource, QUrl("local.png")).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(5, 4));
  QStringList refused;
  for (const QUrl& url : browser.RefusedResources) refused << url.toString();
  EXPECT_TRUE(refused.contains(remote + "style.css")) << refused.join(" ").toStdString();
  EXPECT_TRUE(refused.contains(remote + "remote.png")) << refused.join(" ").toStdString();
  EXPECT_FALSE(server.SomeoneConnected());

  browser.Navigate("about:");
  EXPECT_TRUE(browser.toPlainText().isEmpty());
}

TEST(LocalBrowser, ShowsTheRewrittenFileAgain) {
  test::TTempDir dir;
  TLocalBrowser browser;
  ASSERT_TRUE(WriteHtmlFileTo(dir / "tmp.htm", "<p>first</p>"));
  browser.Navigate(QString::fromStdString(dir / "tmp.htm"));
  ASSERT_TRUE(WriteHtmlFileTo(dir / "tmp.htm", "<p>second</p>"));
  browser.Navigate(QString::fromStdString(dir / "tmp.htm"));
  EXPECT_EQ(browser.toPlainText(), "second");
  browser.Navigate("about:");
  EXPECT_EQ(browser.toPlainText(), "");
  browser.Navigate(QString::fromStdString(dir / "tmp.htm"));
  EXPECT_EQ(browser.toPlainText(), "second");
}

struct TNestingCase {
  const char* In;
  const char* Out;
};

TEST(LimitHtmlNesting, DropsOnlyTheTagsBeyondTheDepth) {
  const TNestingCase cases[] = {
      {"<div><div><div>x</div></div></div>", "<div><div>x</div></div>"},
      {"<div><span><b>x</b>y</span></div><i>z</i>", "<div><span>xy</span></div><i>z</i>"},
      // An outer end tag ends what is open inside it, as the browser does.
      {"<div><span><b>x</div><i>y</i>", "<div><span>x</div><i>y</i>"},
      {"</span>x<div/>", "</span>x<div/>"},
      {"<div title=\"a>b\"><div><div class='c>'>x", "<div title=\"a>b\"><div>x"},
      // Comments and scripts hold no tags.
      {"<div><div><!-- <div> --><script>if (a<b) w('<div>')</script>x",
       "<div><div><!-- <div> --><script>if (a<b) w('<div>')</script>x"},
      // A text that ends inside a tag or a comment keeps what it has.
      {"<div><div><div title='x", "<div><div><div title='x"},
      {"<div><div><!-- <div>", "<div><div><!-- <div>"},
      {"a < b <!DOCTYPE html>", "a < b <!DOCTYPE html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(LimitHtmlNesting(c.In, 2), c.Out) << c.In;
}

TEST(LimitHtmlNesting, OrdinaryPagesWithUnclosedParagraphsPassUnchanged) {
  std::string page = "<html><head><title>t</title></head><body><table>";
  for (int i = 0; i < 500; ++i)
    page += "<tr><td><p>cell " + std::to_string(i) + "<br><img src=a.png><li>item";
  page += "</table></body></html>";
  EXPECT_EQ(LimitHtmlNesting(page, 2), page);
}

TEST(LimitHtmlNesting, DeepPagesKeepTheirTextAndLoadAtOnce) {
  std::string page;
  for (int i = 0; i < 30000; ++i) page += "<div>";
  page += "deep text";
  for (int i = 0; i < 30000; ++i) page += "</div>";
  const std::string limited = LimitHtmlNesting(page);
  std::string expected;
  for (int i = 0; i < MaxHtmlNesting; ++i) expected += "<div>";
  expected += "deep text";
  for (int i = 0; i < MaxHtmlNesting; ++i) expected += "</div>";
  EXPECT_EQ(limited, expected);
  QTextDocument document;
  document.setHtml(QString::fromStdString(limited));
  EXPECT_EQ(document.toPlainText(), "deep text");
}

}  // namespace
}  // namespace kestrix
