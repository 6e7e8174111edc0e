#pragma once
// What every clipboard of ours shares: the list of numbered formats read at the first question
// after Open, or set since Empty and published as one offer at Close. How the clipboard is read
// and how the offer goes out is each kind's own (data-control, X11, the toolkit).
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/ClipboardMapping.h"

namespace kestrix {

class TFormatListClipboard : public IClipboard {
 public:
  bool Open() override;
  void Close() override;
  bool Empty() override;
  int CountFormats() override;
  std::uint32_t EnumFormats(std::uint32_t previous) override;
  std::string FormatName(std::uint32_t format) override;
  std::uint32_t RegisterFormat(const std::string& name) override;
  bool IsFormatAvailable(std::uint32_t format) override;
  THandle GetData(std::uint32_t format) override;
  std::shared_ptr<const TSpillBuffer> GetSpilled(std::uint32_t format) override;
  bool SetData(std::uint32_t format, THandle block) override;
  // Kept in its file when the kind serves blocks a piece at a time (ServesFromFiles), else read
  // whole.
  bool SetDataInFile(std::uint32_t format, TBlockInFile block) override;
  std::vector<std::string> LeftOut() const override { return leftOut_; }

 protected:
  // The clipboard as it is now.
  struct TReading {
    bool Readable = true;
    std::vector<TFormatData> Formats;
    std::vector<std::string> LeftOut;
  };
  // A reading by one of our own readers, taken whole.
  static TReading ReadWith(const TSnapshotReader& read);

  // False while the clipboard cannot be had (no GUI application for the toolkit's clipboard).
  virtual bool CanOpen() const = 0;
  virtual TReading Read() = 0;
  // Offers `formats`, and `inFile` a piece at a time from their files.
  virtual void Publish(std::vector<TFormatData> formats, std::vector<TFormatInFile> inFile) = 0;
  virtual bool ServesFromFiles() const = 0;

 private:
  void ReadOnce();

  bool open_ = false;
  bool emptied_ = false;
  bool read_ = false;     // the clipboard has been read since Open
  bool readable_ = true;  // and could be
  // What the clipboard holds while open: the reading at the first question, or, after Empty,
  // the formats set since.
  std::vector<TFormatData> formats_;
  std::vector<TFormatInFile> inFile_;  // set since Empty, left in their files
  std::vector<std::string> leftOut_;
};

}  // namespace kestrix
