#pragma once
// The standard clipboard as the commands use it: a list of numbered formats, read and written
// between Open and Close. Registered formats get numbers from 0xC000 on, stable for the process.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "base/MemoryBlock.h"
#include "platform/SpillBuffer.h"

namespace kestrix {

// Formats the capture skips because their data is not a memory block.
inline constexpr std::uint32_t CF_METAFILEPICT = 3;
inline constexpr std::uint32_t CF_PALETTE = 9;
inline constexpr std::uint32_t CF_ENHMETAFILE = 14;

// What a reading of the clipboard has got so far, for a progress display on another thread.
// Set its hook and stop flag before the reading starts.
class TClipboardProgress {
 public:
  void Start(const std::string& target) {
    {
      std::lock_guard lock(mutex_);
      target_ = target;
    }
    if (Changed) Changed();
  }
  void Add(std::uint64_t bytes) {
    bytes_ += bytes;
    if (Changed) Changed();
  }
  std::string Target() const {
    std::lock_guard lock(mutex_);
    return target_;
  }
  std::uint64_t Bytes() const { return bytes_; }
  // Once `stop` is raised, the reading gives up as if its owner had stopped answering.
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }
  bool Stopped() const { return stop_ && *stop_; }

  // Runs on the reading's thread after each change.
  std::function<void()> Changed;

 private:
  const std::atomic<bool>* stop_ = nullptr;
  mutable std::mutex mutex_;
  std::string target_;
  std::atomic<std::uint64_t> bytes_{0};
};

// A block still being made on another thread (a picture being decoded) whose size is known
// ahead, so that a writer can keep its place and write what follows it meanwhile. The block it
// gives may still come out of another size, or as none, when the making found fault with its
// input: the writer then does without the place it kept.
struct TLaterBlock {
  std::uint64_t Size = 0;
  std::shared_future<THandle> Block;
  explicit operator bool() const { return Block.valid(); }
};

// The clipboard's formats read at one moment, with the names of registered ones.
struct TClipboardSnapshot {
  struct TFormat {
    std::uint32_t Format = 0;
    std::string Name;  // registered formats only
    THandle Data;
    // Instead of Data, for a format too large to be held in memory: its bytes as the capture
    // kept them, on disk.
    std::shared_ptr<const TSpillBuffer> Spilled = nullptr;
    // Instead of Data, for a format still being made.
    TLaterBlock Later = {};
  };
  bool Readable = false;  // false: the clipboard could not be read at all
  std::vector<TFormat> Formats;
  std::vector<std::string> LeftOut;  // formats offered but not read (failed, refused, silent)
};

// The bytes of a format kept on disk, read into a block; none when they cannot be had.
THandle BlockOfSpilled(const TSpillBuffer& spilled);

using TSnapshotReader = std::function<TClipboardSnapshot(TClipboardProgress&)>;

// A block left in its clipboard file and read a piece at a time when someone asks for it: the
// file stays open from the reading on, so that a file replaced meanwhile still gives the block it
// had, and one cut short meanwhile ends the block early, never past what it holds.
class TBlockInFile {
 public:
  TBlockInFile() = default;
  TBlockInFile(std::shared_ptr<const TReadFile> file, std::uint64_t offset, std::uint32_t size)
      : file_(std::move(file)), offset_(offset), size_(size) {}
  explicit operator bool() const { return file_ != nullptr; }
  std::uint32_t Size() const { return size_; }
  // Up to `count` bytes from `position` in the block: fewer at its end, or where the file ends
  // now. Safe from several threads.
  std::size_t Read(std::uint64_t position, void* buffer, std::size_t count) const;
  // The whole block in memory; none when the file no longer holds all of it, or memory lacks.
  THandle ReadWhole() const;

 private:
  std::shared_ptr<const TReadFile> file_;
  std::uint64_t offset_ = 0;
  std::uint32_t size_ = 0;
};

// A format whose block was left in its file.
struct TFormatInFile {
  std::uint32_t Format = 0;
  TBlockInFile Block;
};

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

  // The number of formats; -1 when the clipboard cannot be read (its owner does not answer).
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
  // The data of a format that a capture kept on disk because it is large, for a caller that
  // copies it a piece at a time rather than through memory; none when GetData is the way to it.
  virtual std::shared_ptr<const TSpillBuffer> GetSpilled(std::uint32_t) { return nullptr; }
  // The data of a format still being made, for a caller that has other work meanwhile; none when
  // GetData (which waits for it) is the way to it.
  virtual TLaterBlock GetLater(std::uint32_t) { return {}; }
  // Hands a block to the clipboard under `format` (a later block of the same format replaces
  // the earlier one). Needs Open and Empty.
  virtual bool SetData(std::uint32_t format, THandle block) = 0;
  // The same for a block left in its file. A clipboard that can hand it out a piece at a time
  // keeps it there; by default it is read whole first.
  virtual bool SetDataInFile(std::uint32_t format, TBlockInFile block) {
    THandle whole = block.ReadWhole();
    return whole && SetData(format, std::move(whole));
  }

  // Keeps what this program put on the clipboard pasteable after it ends: the desktop's
  // clipboard manager takes it, or else a background process.
  virtual void KeepAfterExit() {}
  // The formats that the last Open could not read and left out.
  virtual std::vector<std::string> LeftOut() const { return {}; }
  // A reading that may run on another thread than the window's, for a capture that must not
  // block it; empty when this clipboard is read through Open only.
  virtual TSnapshotReader SnapshotReader() { return {}; }
};

// A snapshot served read-only through the clipboard interface, for the capture that follows a
// reading made elsewhere. Registered numbers are those of `registry`.
class TSnapshotClipboard : public IClipboard {
 public:
  explicit TSnapshotClipboard(TClipboardSnapshot snapshot) : snapshot_(std::move(snapshot)) {}
  bool Open() override { return snapshot_.Readable; }
  void Close() override {}
  bool Empty() override { return false; }
  int CountFormats() override { return static_cast<int>(snapshot_.Formats.size()); }
  std::uint32_t EnumFormats(std::uint32_t previous) override;
  std::string FormatName(std::uint32_t format) override;
  std::uint32_t RegisterFormat(const std::string&) override { return 0; }
  bool IsFormatAvailable(std::uint32_t format) override;
  THandle GetData(std::uint32_t format) override;
  std::shared_ptr<const TSpillBuffer> GetSpilled(std::uint32_t format) override;
  TLaterBlock GetLater(std::uint32_t format) override;
  bool SetData(std::uint32_t, THandle) override { return false; }
  std::vector<std::string> LeftOut() const override { return snapshot_.LeftOut; }

 private:
  const TClipboardSnapshot::TFormat* Find(std::uint32_t format) const;
  TClipboardSnapshot snapshot_;
};

// Numbers for registered format names, handed out from 0xC000 on in order of first use.
// Names compare exactly. Safe to share between threads.
class TFormatRegistry {
 public:
  std::uint32_t Register(const std::string& name);
  // The name of a registered number; empty when there is none.
  std::string NameOf(std::uint32_t format) const;
  // The number of a name, or 0 when it was never registered.
  std::uint32_t Find(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t> numbers_;
  std::vector<std::string> names_;  // index = number - 0xC000
};

}  // namespace kestrix
