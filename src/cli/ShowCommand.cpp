// kbank show: a bank file and its clipboards, as loading reads them.
#include <iostream>
#include <sstream>

#include "cli/BankPath.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "store/Banks.h"
#include "store/ClipFile.h"
#include "base/FieldText.h"

namespace kestrix::cli {

namespace {

// An unknown type code holds nothing the manager can show: listed as data.
const char* TypeText(const TClipSlot& slot) {
  const char* text = ClipTypeText(slot);
  return *text ? text : "data";
}

struct TShownClip {
  int Number;
  std::string Name, DisplayName, Date, Description;
  bool Locked;
  const char* Type;
  std::string Unreadable;  // why, for a clipboard whose file cannot be read
  std::int32_t Size;
  std::vector<TFormatBlockInfo> Formats;
};

std::vector<TShownClip> Describe(const TBanks& banks, const TBankItem& bank) {
  std::vector<TShownClip> clips;
  for (int i = 0; i < MaxClips; ++i) {
    const TClipSlot& slot = bank.Slots[i];
    TShownClip clip;
    clip.Number = i;
    clip.Name = DecodeStoredText(FieldText(bank.Header.Clips[i].Name));
    clip.DisplayName = bank.ClipName(i);
    clip.Locked = bank.IsLocked(i);
    clip.Type = TypeText(slot);
    clip.Size = slot.Size;
    clip.Date = slot.Size ? FormatIsoDateTime(slot.Date) : "";
    clip.Description = DecodeStoredText(FieldText(slot.Description));
    const std::string path = banks.ClipFilePath(bank, i);
    if (slot.Size) clip.Formats = ListClipFormats(path);
    // Loading takes a file it cannot read for an empty clipboard: shown as what it is.
    clip.Unreadable = ClipFileProblem(path);
    if (!clip.Unreadable.empty()) clip.Type = "unreadable";
    clips.push_back(std::move(clip));
  }
  return clips;
}

void PrintJson(const TBankItem& bank, const std::vector<TShownClip>& clips) {
  std::ostringstream out;
  out << "{\"name\": " << JsonString(DecodeStoredText(bank.Name()))
      << ", \"protected\": " << (bank.Header.Protected ? "true" : "false")
      << ", \"access\": " << int(bank.Header.Access) << ", \"clips\": [";
  for (const auto& clip : clips) {
    out << (clip.Number ? ", " : "") << "{\"number\": " << clip.Number
        << ", \"name\": " << JsonString(clip.Name)
        << ", \"display_name\": " << JsonString(clip.DisplayName)
        << ", \"locked\": " << (clip.Locked ? "true" : "false")
        << ", \"type\": " << JsonString(clip.Type);
    if (!clip.Unreadable.empty()) out << ", \"reason\": " << JsonString(clip.Unreadable);
    out << ", \"size\": " << clip.Size << ", \"date\": " << JsonString(clip.Date)
        << ", \"description\": " << JsonString(clip.Description) << ", \"formats\": [";
    for (std::size_t f = 0; f < clip.Formats.size(); ++f) {
      const auto& format = clip.Formats[f];
      out << (f ? ", " : "") << "{\"id\": " << format.Id
          << ", \"name\": " << JsonString(DecodeStoredText(format.Name))
          << ", \"size\": " << format.DataSize << "}";
    }
    out << "]}";
  }
  out << "]}\n";
  std::cout << out.str();
}

void PrintText(const TBankItem& bank, const std::vector<TShownClip>& clips) {
  std::cout << "Bank: " << DecodeStoredText(bank.Name()) << '\n'
            << "Protected: " << (bank.Header.Protected ? "yes" : "no")
            << "  Access: " << int(bank.Header.Access) << '\n';
  for (const auto& clip : clips) {
    std::cout << TwoDigits(clip.Number) << "  " << (clip.Locked ? "[locked] " : "")
              << clip.DisplayName << "  " << clip.Type;
    if (!clip.Unreadable.empty()) {
      std::cout << ": " << clip.Unreadable;
    } else if (clip.Size) {
      std::cout << "  " << clip.Size << " bytes  " << clip.Date << "  " << clip.Description;
    }
    std::cout << '\n';
    for (const auto& format : clip.Formats) {
      std::cout << "      format " << format.Id;
      if (!format.Name.empty()) std::cout << " \"" << DecodeStoredText(format.Name) << '"';
      std::cout << "  " << format.DataSize << " bytes\n";
    }
  }
}

}  // namespace

int RunShow(const Args& args) {
  bool json = false;
  std::string path;
  for (const auto& arg : args) {
    if (arg == "--json")
      json = true;
    else if (path.empty())
      path = arg;
    else
      return Fail("show takes one bank file");
  }
  if (path.empty()) return Fail("show needs a bank file");

  TBanks banks("./");
  const TBankItem* bank = LoadBankFile(banks, path);
  if (!bank) return Fail(path + " is not a bank file or cannot be read");
  auto clips = Describe(banks, *bank);
  if (json)
    PrintJson(*bank, clips);
  else
    PrintText(*bank, clips);
  return 0;
}

}  // namespace kestrix::cli
