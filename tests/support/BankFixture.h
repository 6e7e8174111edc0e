#pragma once
// Small bank and clipboard files made by tests, byte for byte as the layouts say.
#include <cstdint>
#include <string>
#include <vector>

#include "options/Options.h"
#include "store/BankFormat.h"

namespace kestrix::test {

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Bytes(const std::string& text);

// A bank header with the given name and clipboard names (empty = no name).
TBankHeader MakeHeader(const std::string& name, const std::vector<std::string>& clipNames = {});
// Writes signature + header as `directory` + name + ".clb".
void WriteBank(const std::string& directory, const TBankHeader& header);
void WriteBank(const std::string& directory, const std::string& name);

struct TBlock {
  std::uint32_t Id;
  std::string Name;  // for registered formats
  std::vector<std::uint8_t> Data;
};
// A whole clipboard file: header (FormatCount = blocks, unless `formatCount` says otherwise)
// and blocks.
std::vector<std::uint8_t> MakeClipFile(std::uint8_t clipType, const std::string& description,
                                       const std::vector<TBlock>& blocks, int formatCount = -1);
void WriteClip(const std::string& path, std::uint8_t clipType, const std::string& description,
               const std::vector<TBlock>& blocks);
// A text clipboard holding CF_TEXT "text" with its zero.
void WriteTextClip(const std::string& path, const std::string& text);
// A clipboard of one block that declares `blockSize` bytes and starts with `block`'s data; the
// rest of the block, and of a file made `fileSize` long when that is more, is a hole that takes
// no disk.
void WriteSparseClip(const std::string& path, std::uint8_t clipType, const TBlock& block,
                     std::uint32_t blockSize, std::uint64_t fileSize = 0);
// The same for a text clipboard, described as "huge".
void WriteSparseTextClip(const std::string& path, const std::string& text, std::uint32_t blockSize,
                         std::uint64_t fileSize = 0);

// An options file at `path`: the record as given, then the bank list entries.
void WriteOptionsFile(const std::string& path, const TOptionsRecord& options,
                      const std::vector<TBankListEntry>& entries);

TBankListEntry MakeEntry(const std::string& fileName, std::uint8_t kind = bkLocal,
                         const std::string& directory = "");

}  // namespace kestrix::test
