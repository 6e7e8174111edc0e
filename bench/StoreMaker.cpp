// Makes a manager home for the start-up benchmark: "options.dat" listing BANKS local banks under
// LOCAL/, each with CLIPS text clipboards of KB kilobytes. With --sparse the text of every bank but
// the first (whose first clipboard the window shows at start) is a hole in the file: the store
// takes its full size without the disk space, and reads as zero bytes.
//   store_maker DIR BANKS CLIPS KB [--sparse]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "options/Options.h"
#include "store/BankFormat.h"

using namespace kestrix;

namespace {

void PutLe32(std::vector<char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Copy(char* field, std::size_t size, const std::string& text) {
  std::strncpy(field, text.c_str(), size - 1);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Lines of random words, like a long document; ends in the text's zero.
std::string MakeText(std::size_t size, std::mt19937& random) {
  static const char* const Words[] = {"store",  "bank",   "clipboard", "window", "memory", "block",
                                      "viewer", "header", "contents",  "budget", "cache",  "file"};
  std::string text;
  text.reserve(size);
  while (text.size() + 1 < size) {
    text += Words[random() % 12];
    text += text.size() % 72 < 8 ? "\n" : " ";
  }
  text.resize(size - 1);
  text.push_back('\0');
  return text;
}

bool WriteClip(const std::string& path, const std::string& firstLine, const std::string& text,
               bool hole) {
  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  header.ClipType = ctText;
  Copy(header.Description, sizeof header.Description, firstLine);
  Copy(header.Origin, sizeof header.Origin, "store_maker");
  header.FormatCount = 1;
  std::vector<char> head(reinterpret_cast<const char*>(&header),
                         reinterpret_cast<const char*>(&header) + sizeof header);
  PutLe32(head, CF_TEXT);
  PutLe32(head, static_cast<std::uint32_t>(text.size()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, head.data(), head.size());
  if (hole) {
    ok = ok && ::ftruncate(fd, static_cast<off_t>(head.size() + text.size())) == 0;
  } else {
    std::string own = firstLine + "\n" + text.substr(firstLine.size() + 1);
    ok = ok && WriteAll(fd, own.data(), own.size());
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: store_maker DIR BANKS CLIPS KB [--sparse]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int banks = std::atoi(argv[2]);
  const int clips = std::atoi(argv[3]);
  const std::size_t size = static_cast<std::size_t>(std::atol(argv[4])) * 1024;
  const bool sparse = argc > 5 && std::strcmp(argv[5], "--sparse") == 0;
  if (banks < 1 || clips < 0 || clips > MaxClips || size < 64) return 2;
  std::filesystem::create_directories(dir + "LOCAL");

  std::mt19937 random(1);
  const std::string text = MakeText(size, random);
  std::vector<TBankListEntry> entries(static_cast<std::size_t>(banks));
  for (int b = 0; b < banks; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "Bank%04d", b);
    TBankHeader header{};
    Copy(header.Name, sizeof header.Name, name);
    std::vector<char> bank(BankSignature, BankSignature + BankSignatureSize);
    bank.insert(bank.end(), reinterpret_cast<const char*>(&header),
                reinterpret_cast<const char*>(&header) + sizeof header);
    const std::string stem = dir + "LOCAL/" + name;
    const int fd = ::open((stem + ".clb").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteAll(fd, bank.data(), bank.size()) || ::close(fd) != 0) return 1;
    for (int c = 0; c < clips; ++c) {
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".%03d", c);
      const std::string firstLine = std::string(name) + " clipboard " + std::to_string(c);
      if (!WriteClip(stem + suffix, firstLine, text, sparse && b > 0)) return 1;
    }
    Copy(entries[static_cast<std::size_t>(b)].FileName, sizeof entries[0].FileName, name);
    entries[static_cast<std::size_t>(b)].Kind = bkLocal;
  }

  TOptionsRecord options;
  SetDefaultOptions(options);
  options.Autostart = 0;
  options.CurrentBank = 0;
  options.BankCount = banks;
  const int fd = ::open((dir + "options.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || !WriteAll(fd, &options, sizeof options) ||
      !WriteAll(fd, entries.data(), entries.size() * sizeof entries[0]) || ::close(fd) != 0)
    return 1;
  return 0;
}
