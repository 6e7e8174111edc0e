// A file address with a "#section" goes through a page that forwards to it whole; other
// addresses are opened as they are.
#include <gtest/gtest.h>

#include "platform/ForwardingPage.h"
#include "base/FileIo.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

std::string Text(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(ForwardingPage, OnlyAFileAddressWithASectionIsForwarded) {
  test::TTempDir dir;
  const std::string folder = dir.Path() + "run";
  for (const std::string url :
       {"https://example.org/help.html#settings", "file:///opt/kestrix/HELP/kestrix.html"}) {
    EXPECT_EQ(AddressKeepingFragment(url, folder), url);
  }
  // No folder to write the page into: the address as it is, which at least opens the page.
  const std::string section = "file:///opt/Kestrix%20%232/HELP/kestrix.html#context-390";
  EXPECT_EQ(AddressKeepingFragment(section, dir / "missing"), section);

  std::filesystem::create_directory(folder);
  const std::string address = AddressKeepingFragment(section, folder);
  ASSERT_TRUE(address.starts_with(FileUrl(folder + "/"))) << address;
  EXPECT_EQ(address.find('#'), std::string::npos);
  const std::string page = Text(address.substr(7));
  EXPECT_NE(page.find("content=\"0; url=" + section + "\""), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"" + section + "\""), std::string::npos) << page;
  EXPECT_EQ(AddressKeepingFragment(section, folder), address) << "the same page again";

  // Characters that end an attribute are escaped.
  const std::string odd = AddressKeepingFragment("file:///a\"b<c>&d'e#f", folder);
  EXPECT_NE(Text(odd.substr(7)).find("url=file:///a&quot;b&lt;c&gt;&amp;d&#39;e#f\""),
            std::string::npos);
}

}  // namespace
}  // namespace kestrix
