// What the history keeps of a clipboard read: judged from the formats offered, then stored with
// every format as a capture stores it.
#include <gtest/gtest.h>

#include <filesystem>

#include "options/HistorySettings.h"
#include "options/Options.h"
#include "platform/ClipTransfer.h"
#include "platform/HistoryCapture.h"
#include "support/BankFixture.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

TClipboardSnapshot::TFormat Format(std::uint32_t id, const std::string& name,
                                   const std::string& bytes) {
  return {id, name, THandle::FromBytes(bytes.data(), bytes.size()), nullptr};
}

TClipboardSnapshot Snapshot(std::vector<TClipboardSnapshot::TFormat> formats) {
  TClipboardSnapshot snapshot;
  snapshot.Readable = true;
  snapshot.Formats = std::move(formats);
  return snapshot;
}

TEST(HistoryCapture, OnlyCopiesWorthKeepingAreStoredWithEveryFormat) {
  test::TTempDir tmp;
  const std::string app = tmp / "app/";
  std::filesystem::create_directories(app + "LOCAL");
  TLoadedOptions loaded = LoadOptions(app);
  THistorySettings settings;
  std::string error;
  TBankItem* bank = FindOrMakeHistoryBank(*loaded.Banks, settings, error);
  ASSERT_NE(bank, nullptr) << error;
  const std::string text("kept text\0", 10);
  const auto plain = Format(CF_TEXT, "", text);
  const auto html = Format(0xC001, "HTML Format", "Version:0.9\r\n<b>kept</b>");
  constexpr std::uint64_t Limit = 64;

  struct TCase {
    const char* what;
    TClipboardSnapshot snapshot;
    THistoryRecord expected;
  };
  TClipboardSnapshot unreadable;
  const TCase cases[] = {
      {"text and HTML", Snapshot({plain, html}), THistoryRecord::Recorded},
      {"the same again", Snapshot({plain, html}), THistoryRecord::Repeat},
      {"marked secret", Snapshot({plain, Format(0xC002, PasswordHintFormatName, "secret")}),
       THistoryRecord::Secret},
      {"marked secret, as text with a line end and a zero",
       Snapshot({Format(0xC002, PasswordHintFormatName, std::string("secret\n\0", 8)), plain}),
       THistoryRecord::Secret},
      {"our own paste", Snapshot({plain, Format(0xC003, OwnOfferFormatName, "1")}),
       THistoryRecord::Ours},
      {"nothing offered", Snapshot({}), THistoryRecord::Empty},
      {"only a handle nothing stores", Snapshot({Format(CF_BITMAP, "", "handle")}),
       THistoryRecord::Empty},
      {"not readable", unreadable, THistoryRecord::Unavailable},
      {"over the limit", Snapshot({Format(CF_TEXT, "", std::string(Limit + 1, 'x'))}),
       THistoryRecord::TooLarge},
      // A hint that says something else is no mark: the copy is kept, hint and all.
      {"a hint that is not secret",
       Snapshot({plain, Format(0xC002, PasswordHintFormatName, "public")}),
       THistoryRecord::Recorded},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RecordInHistory(c.snapshot, *loaded.Banks, *bank, Limit), c.expected);
  }

  // Two copies kept, newest first, each with every format as offered.
  std::vector<TStoredFormat> newest, older;
  ASSERT_EQ(ReadStoredFormats(loaded.Banks->ClipFilePath(*bank, 0), newest), TPutResult::Put);
  ASSERT_EQ(ReadStoredFormats(loaded.Banks->ClipFilePath(*bank, 1), older), TPutResult::Put);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[1].Name, PasswordHintFormatName);
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].Id, CF_TEXT);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(older[0].Data.Data()), older[0].Data.Size()),
            text);
  EXPECT_EQ(older[1].Name, "HTML Format");
  EXPECT_EQ(bank->Slots[1].ClipType, ctHTML);
  EXPECT_FALSE(std::filesystem::exists(loaded.Banks->ClipFilePath(*bank, 2)));
}

}  // namespace
}  // namespace kestrix
