#include "support/BankFixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/FieldText.h"

namespace kestrix::test {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TBankHeader MakeHeader(const std::string& name, const std::vector<std::string>& clipNames) {
  TBankHeader header{};
  SetFieldText(header.Name, name);
  for (std::size_t i = 0; i < clipNames.size() && i < MaxClips; ++i) {
    SetFieldText(header.Clips[i].Name, clipNames[i]);
  }
  return header;
}

void WriteBank(const std::string& directory, const TBankHeader& header) {
  std::vector<std::uint8_t> bytes(BankFileSize);
  std::memcpy(bytes.data(), BankSignature, BankSignatureSize);
  std::memcpy(bytes.data() + BankSignatureSize, &header, sizeof header);
  WriteBytes(directory + FieldText(header.Name) + ".clb", bytes);
}

void WriteBank(const std::string& directory, const std::string& name) {
  WriteBank(directory, MakeHeader(name));
}

namespace {
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> MakeClipFile(std::uint8_t clipType, const std::string& description,
                                       const std::vector<TBlock>& blocks, int formatCount) {
  TClipFileHeader header{};
  std::memcpy(header.Signature, ClipSignature, sizeof ClipSignature);
  header.ClipType = clipType;
  SetFieldText(header.Description, description);
  SetFieldText(header.Origin, ModifiedOrigin);
  header.FormatCount = formatCount < 0 ? static_cast<std::int32_t>(blocks.size()) : formatCount;
  std::vector<std::uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  for (const auto& block : blocks) {
    PutU32(bytes, block.Id);
    if (block.Id >= FirstRegisteredFormat) {
      bytes.push_back(static_cast<std::uint8_t>(block.Name.size()));
      bytes.insert(bytes.end(), block.Name.begin(), block.Name.end());
    }
    PutU32(bytes, static_cast<std::uint32_t>(block.Data.size()));
    bytes.insert(bytes.end(), block.Data.begin(), block.Data.end());
  }
  return bytes;
}

void WriteClip(const std::string& path, std::uint8_t clipType, const std::string& description,
               const std::vector<TBlock>& blocks) {
  WriteBytes(path, MakeClipFile(clipType, description, blocks));
}

void WriteSparseClip(const std::string& path, std::uint8_t clipType, const TBlock& block,
                     std::uint32_t blockSize, std::uint64_t fileSize) {
  std::vector<std::uint8_t> bytes = MakeClipFile(clipType, "huge", {block});
  const std::size_t sizeAt =
      ClipFileHeaderSize + 4 + (block.Id >= FirstRegisteredFormat ? 1 + block.Name.size() : 0);
  for (int i = 0; i < 4; ++i) bytes[sizeAt + i] = static_cast<std::uint8_t>(blockSize >> (8 * i));
  WriteBytes(path, bytes);
  std::filesystem::resize_file(
      path, std::max<std::uint64_t>(fileSize, sizeAt + 4 + std::uint64_t{blockSize}));
}

void WriteSparseTextClip(const std::string& path, const std::string& text, std::uint32_t blockSize,
                         std::uint64_t fileSize) {
  WriteSparseClip(path, ctText, {CF_TEXT, "", Bytes(text)}, blockSize, fileSize);
}

void WriteTextClip(const std::string& path, const std::string& text) {
  auto data = Bytes(text);
  data.push_back(0);
  WriteClip(path, ctText, text, {{CF_TEXT, "", data}});
}

TBankListEntry MakeEntry(const std::string& fileName, std::uint8_t kind,
                         const std::string& directory) {
  TBankListEntry entry{};
  SetFieldText(entry.Directory, directory);
  SetFieldText(entry.FileName, fileName);
  entry.Kind = kind;
  return entry;
}

void WriteOptionsFile(const std::string& path, const TOptionsRecord& options,
                      const std::vector<TBankListEntry>& entries) {
  std::vector<std::uint8_t> bytes(sizeof options + entries.size() * sizeof(TBankListEntry));
  std::memcpy(bytes.data(), &options, sizeof options);
  if (!entries.empty())
    std::memcpy(bytes.data() + sizeof options, entries.data(),
                entries.size() * sizeof(TBankListEntry));
  WriteBytes(path, bytes);
}

}  // namespace kestrix::test
