// Makes a manager home for the find benchmark (bench/find.sh): "options.dat" listing BANKS local
// banks under LOCAL/, each with CLIPS clipboards of about KB kilobytes of text in lines of random
// words: nine in ten plain text, the rest HTML and RTF. The word "kestrel" stands early in every
// clipboard, "zebrafish" near the end of every 97th; "quokka" is nowhere.
//   find_store_maker DIR BANKS CLIPS KB
// Or a home whose one bank holds one clipboard for the memory runs: MB megabytes of text, or a
// 10 GB sparse file whose text block claims 0xFFFFFFF0 bytes.
//   find_store_maker DIR huge MB
//   find_store_maker DIR lying
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "options/Options.h"
#include "store/BankFormat.h"

using namespace kestrix;

namespace {

void PutLe32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void Copy(char* field, std::size_t size, const std::string& text) {
  std::strncpy(field, text.c_str(), size - 1);
}

std::string Words(std::size_t size, std::mt19937& random) {
  static const char* const Vocabulary[] = {
      "store",   "bank",   "clipboard", "window", "memory",  "block",   "viewer", "header",
      "budget",  "cache",  "file",      "Straße", "naïve",   "Übung",   "report", "invoice",
      "meeting", "agenda", "quarterly", "budget", "numbers", "summary", "draft",  "letter"};
  constexpr std::size_t count = sizeof Vocabulary / sizeof Vocabulary[0];
  std::string text;
  text.reserve(size + 16);
  std::size_t line = 0;
  while (text.size() < size) {
    const char* word = Vocabulary[random() % count];
    text += word;
    line += std::strlen(word) + 1;
    if (line > 72) {
      text += '\n';
      line = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(size);
  // Cut on a character's start: the text stays UTF-8.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

std::string ClipFile(std::uint8_t type, const std::string& description, std::uint32_t format,
                     const std::string& name, const std::string& data) {
  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  header.ClipType = type;
  Copy(header.Description, sizeof header.Description, description);
  Copy(header.Origin, sizeof header.Origin, "find_store_maker");
  header.FormatCount = 1;
  std::string file(reinterpret_cast<const char*>(&header), sizeof header);
  PutLe32(file, format);
  if (format >= FirstRegisteredFormat) {
    file.push_back(static_cast<char>(name.size()));
    file += name;
  }
  PutLe32(file, static_cast<std::uint32_t>(data.size() + 1));
  file += data;
  file.push_back('\0');
  return file;
}

void WriteOptions(const std::string& dir, const std::vector<TBankListEntry>& entries) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  options.Autostart = 0;
  options.BankCount = static_cast<std::int32_t>(entries.size());
  std::ofstream out(dir + "options.dat", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&options), sizeof options);
  out.write(reinterpret_cast<const char*>(entries.data()),
            std::streamsize(entries.size() * sizeof entries[0]));
}

// One bank "Big" with clipboard 0 made by `file`.
int MakeOneClipboard(const std::string& dir, const std::string& file, std::uint64_t sparseSize) {
  std::filesystem::create_directories(dir + "LOCAL");
  TBankHeader header{};
  Copy(header.Name, sizeof header.Name, "Big");
  std::ofstream(dir + "LOCAL/Big.clb", std::ios::binary)
      .write(BankSignature, BankSignatureSize)
      .write(reinterpret_cast<const char*>(&header), sizeof header);
  std::ofstream(dir + "LOCAL/Big.000", std::ios::binary)
      .write(file.data(), std::streamsize(file.size()));
  if (sparseSize) std::filesystem::resize_file(dir + "LOCAL/Big.000", sparseSize);
  std::vector<TBankListEntry> entries(1);
  Copy(entries[0].FileName, sizeof entries[0].FileName, "Big");
  entries[0].Kind = bkLocal;
  WriteOptions(dir, entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[2]) == "huge") {
    std::mt19937 random(7);
    const std::size_t size = static_cast<std::size_t>(std::atol(argv[3])) << 20;
    return MakeOneClipboard(std::string(argv[1]) + "/",
                            ClipFile(ctText, "text", CF_TEXT, "", Words(size, random)), 0);
  }
  if (argc == 3 && std::string(argv[2]) == "lying") {
    std::string file = ClipFile(ctText, "text", CF_TEXT, "", "lying");
    const std::size_t sizeField = sizeof(TClipFileHeader) + 4;
    for (int i = 0; i < 4; ++i)
      file[sizeField + static_cast<std::size_t>(i)] = static_cast<char>(i ? 0xFF : 0xF0);
    return MakeOneClipboard(std::string(argv[1]) + "/", file, std::uint64_t{10} << 30);
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: find_store_maker DIR BANKS CLIPS KB\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int banks = std::atoi(argv[2]);
  const int clips = std::atoi(argv[3]);
  const std::size_t size = static_cast<std::size_t>(std::atol(argv[4])) * 1024;
  if (banks < 1 || clips < 0 || clips > MaxClips || size < 1024) return 2;
  std::filesystem::create_directories(dir + "LOCAL");

  std::mt19937 random(7);
  std::vector<TBankListEntry> entries(static_cast<std::size_t>(banks));
  int serial = 0;
  for (int b = 0; b < banks; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "Bank%04d", b);
    TBankHeader header{};
    Copy(header.Name, sizeof header.Name, name);
    const std::string stem = dir + "LOCAL/" + name;
    std::ofstream(stem + ".clb", std::ios::binary)
        .write(BankSignature, BankSignatureSize)
        .write(reinterpret_cast<const char*>(&header), sizeof header);
    for (int c = 0; c < clips; ++c, ++serial) {
      std::string text = Words(size - 200, random);
      // Inserted after a blank, so that no character is cut.
      text.insert(text.find(' ', 120) + 1, "kestrel ");
      if (serial % 97 == 0) text.insert(text.find(' ', text.size() - 100) + 1, "zebrafish ");
      std::string file;
      if (serial % 10 == 8)
        file =
            ClipFile(ctHTML, "web page", FirstRegisteredFormat, HtmlFormatName,
                     "Version:0.9\r\n<html><body><p class=\"text\">" + text + "</p></body></html>");
      else if (serial % 10 == 9)
        file = ClipFile(ctRTF, "document", FirstRegisteredFormat + 1, RtfFormatName,
                        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + text + "\\par}");
      else
        file = ClipFile(ctText, "text", CF_TEXT, "", text);
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".%03d", c);
      std::ofstream(stem + suffix, std::ios::binary)
          .write(file.data(), std::streamsize(file.size()));
    }
    Copy(entries[static_cast<std::size_t>(b)].FileName, sizeof entries[0].FileName, name);
    entries[static_cast<std::size_t>(b)].Kind = bkLocal;
  }

  WriteOptions(dir, entries);
  return 0;
}
