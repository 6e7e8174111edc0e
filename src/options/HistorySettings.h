#pragma once
// The History bank's settings, which the options record has no field for: kept in a small file of
// their own in the data folder ("history.conf", lines of NAME=VALUE), never in "options.dat",
// whose layout other programs read.
#include <cstdint>
#include <string>

#include "store/Banks.h"

namespace kestrix {

inline constexpr char HistorySettingsFileName[] = "history.conf";
inline constexpr char HistoryBankName[] = "History";
inline constexpr std::uint32_t DefaultHistoryLimitMb = 16;

struct THistorySettings {
  bool Keep = true;                               // "Keep the last ten copies in the bank History"
  bool Paused = false;                            // the tray menu's "Pause"
  std::uint32_t LimitMb = DefaultHistoryLimitMb;  // copies larger than this are left out
  // The bank file name (in the local bank directory) of the bank that is the history; empty
  // before it was first made.
  std::string Bank;

  std::uint64_t LimitBytes() const { return std::uint64_t{LimitMb} << 20; }
  friend bool operator==(const THistorySettings&, const THistorySettings&) = default;
};

// The file's settings; defaults for what it lacks or holds in a form not understood (the file is
// untrusted: unknown lines are ignored, numbers out of range give the default).
THistorySettings LoadHistorySettings(const std::string& appDir);
// Written whole, through a temporary file. False when it cannot be written.
bool SaveHistorySettings(const std::string& appDir, const THistorySettings& settings);

// The History bank of `banks`, made when there is none yet: a local bank "History", or
// "History (2)" ... when a bank of that name is already there (the user's own keeps its name). A
// made bank is added to "options.dat" through the merged bank list and loaded into `banks`; the
// settings then name it. Null, with the reason in `error`, when it cannot be made.
TBankItem* FindOrMakeHistoryBank(TBanks& banks, THistorySettings& settings, std::string& error);

// The index in `banks` of the bank the settings name as the history, or -1.
int HistoryBankIndex(const TBanks& banks, const THistorySettings& settings);

}  // namespace kestrix
