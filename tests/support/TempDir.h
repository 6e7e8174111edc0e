#pragma once
// A fresh directory under $TMPDIR (or `base`) for one test, removed with everything in it
// afterwards.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrix::test {

class TTempDir {
 public:
  TTempDir();
  explicit TTempDir(const std::string& base);
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The directory, ending in "/".
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// The names in a folder; none when it cannot be read.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace kestrix::test
