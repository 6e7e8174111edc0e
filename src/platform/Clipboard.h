#pragma once
// The standard clipboard as the commands use it: a list of numbered formats, read and written
// between Open and Close. Registered formats get numbers from 0xC000 on, stable for the process.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/MemoryBlock.h"

namespace kestrix {

// Formats the capture skips because their data is not a memory block.
inline constexpr std::uint32_t CF_METAFILEPICT = 3;
inline constexpr std::uint32_t CF_PALETTE = 9;
inline constexpr std::uint32_t CF_ENHMETAFILE = 14;

class IClipboard {
 public:
  virtual ~IClipboard() = default;

  // Takes the clipboard: reading works on one snapshot taken here. False when it cannot be
  // had (another program holds it, or the desktop clipboard cannot be read in time).
  virtual bool Open() = 0;
  // Gives the clipboard back. When it was emptied since Open, everything set since then is
  // published now, as one offer.
  virtual void Close() = 0;
  // Drops every format and makes this program the owner. Needs Open.
  virtual bool Empty() = 0;

  virtual int CountFormats() = 0;
  // The format after `previous` in the clipboard's order; 0 starts, 0 means no more.
  virtual std::uint32_t EnumFormats(std::uint32_t previous) = 0;
  // The name of a registered format (0xC000 and above); empty for any other number.
  virtual std::string FormatName(std::uint32_t format) = 0;
  // The number of the format registered under `name`; the same name always gives the same
  // number. 0 for an empty name.
  virtual std::uint32_t RegisterFormat(const std::string& name) = 0;
  virtual bool IsFormatAvailable(std::uint32_t format) = 0;

  // The data of a format; none when it is not offered. The block stays the clipboard's.
  virtual THandle GetData(std::uint32_t format) = 0;
  // Hands a block to the clipboard under `format` (a later block of the same format replaces
  // the earlier one). Needs Open and Empty.
  virtual bool SetData(std::uint32_t format, THandle block) = 0;
};

// Numbers for registered format names, handed out from 0xC000 on in order of first use.
// Names compare exactly.
class TFormatRegistry {
 public:
  std::uint32_t Register(const std::string& name);
  // The name of a registered number; empty when there is none.
  std::string NameOf(std::uint32_t format) const;
  // The number of a name, or 0 when it was never registered.
  std::uint32_t Find(const std::string& name) const;

 private:
  std::map<std::string, std::uint32_t> numbers_;
  std::vector<std::string> names_;  // index = number - 0xC000
};

}  // namespace kestrix
