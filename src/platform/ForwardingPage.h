#pragma once
// xdg-open hands a file: address to the browser without its "#section", so a help page would
// open at its top. A small page that forwards to the whole address keeps the section.
#include <string>

namespace kestrix {

// "file://" and `path`, every byte but "/" and the unreserved characters percent-encoded, so
// that blanks, "#" and "%" in a folder name do not break the address.
std::string FileUrl(const std::string& path);

// The page that sends the browser on to `url` at once, with a link to it should it not.
std::string ForwardingPageText(const std::string& url);

// What to open in place of `url`: for a file: address with a "#section", the address of a
// forwarding page to it, written into `folder` (one page per address, replaced each time);
// `url` itself for any other address, or when the page cannot be written.
std::string AddressKeepingFragment(const std::string& url, const std::string& folder);

}  // namespace kestrix
