#pragma once
// A scratch file in the system's temporary directory, removed when it goes out of scope.
#include <string>

#include "base/UniqueFd.h"

namespace kestrix {

// The scratch file through which a closing manager hands its clipboard to kbank.
inline constexpr char OfferFilePrefix[] = "kestrix-offer-";

// Removes the scratch files of `prefix` whose process has ended (a killed export's), as making a
// new one does.
void RemoveOrphanTempFiles(const std::string& prefix = "kcb");

class TTempFile {
 public:
  // Creates a new empty file "$TMPDIR/<prefix><process id>-XXXXXX" (TMPDIR defaults to /tmp)
  // that no other caller can have made. The process id tells a file still in use from one that a
  // killed process left behind: such leftovers of `prefix` are removed first. When the file
  // cannot be made, IsOpen() is false and Path() is empty.
  explicit TTempFile(const std::string& prefix = "kcb");
  ~TTempFile() { Remove(); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  bool IsOpen() const { return fd_.IsOpen(); }
  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }
  // Closes the descriptor; false when the close reported a write error.
  bool Close();
  // Closes and deletes the file now.
  void Remove();

 private:
  TUniqueFd fd_;
  std::string path_;
};

}  // namespace kestrix
