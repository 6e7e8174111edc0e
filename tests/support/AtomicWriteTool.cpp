// Writes a file as a capture does (TAtomicFile): a header not yet filled in, the body, then the
// header over the first bytes. `atomic_write PATH SIZE LETTER` leaves SIZE copies of LETTER.
// Exit 0 when the write was committed, 1 when it failed, 3 when it failed having damaged the
// file. Run under the kill-point shim by the tests of crash safety.
#include <cstdlib>
#include <string>

#include "base/FileIo.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::size_t size = std::strtoul(argv[2], nullptr, 10);
  if (size < 16) return 2;
  const std::string header(16, argv[3][0]), placeholder(16, '0'), body(size - 16, argv[3][0]);
  kestrix::TAtomicFile file(argv[1]);
  if (file.Write(placeholder.data(), placeholder.size()) && file.Write(body.data(), body.size()) &&
      file.WriteAt(0, header.data(), header.size()) && file.Commit())
    return 0;
  return file.Damaged() ? 3 : 1;
}
