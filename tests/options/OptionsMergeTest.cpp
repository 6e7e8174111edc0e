// Several writers of "options.dat": each applies only its own changes over what the file holds,
// and bytes no one changed stay exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/FieldText.h"
#include "options/OptionsMerge.h"
#include "support/BankFixture.h"

namespace kestrix {
namespace {

using Names = std::vector<std::string>;

// A bank of ours as the case writes it: "B" listed under B and unchanged, "B>C" listed under B
// and now C (renamed), "+C" not listed (added by us).
TOurBank Ours(const std::string& text) {
  if (text[0] == '+') return {test::MakeEntry(text.substr(1)), std::nullopt};
  const std::size_t arrow = text.find('>');
  if (arrow == std::string::npos) return {test::MakeEntry(text), test::MakeEntry(text)};
  return {test::MakeEntry(text.substr(arrow + 1)), test::MakeEntry(text.substr(0, arrow))};
}

std::vector<TBankListEntry> Entries(const Names& names) {
  std::vector<TBankListEntry> entries;
  for (const std::string& name : names) entries.push_back(test::MakeEntry(name));
  return entries;
}

Names NamesOf(const std::vector<TBankListEntry>& entries) {
  Names names;
  for (const TBankListEntry& entry : entries) names.push_back(FieldText(entry.FileName));
  return names;
}

TOptionsRecord Defaults() {
  TOptionsRecord record;
  SetDefaultOptions(record);
  return record;
}

struct TListCase {
  const char* Name;
  Names Base;  // the list as we last read or wrote it
  Names Ours;  // our banks now, in our order (see Ours)
  Names Now;   // the file now
  Names Merged;
};
void PrintTo(const TListCase& c, std::ostream* os) { *os << c.Name; }

class BankListMergeTest : public ::testing::TestWithParam<TListCase> {};

TEST_P(BankListMergeTest, AppliesOnlyOurChanges) {
  const TListCase& c = GetParam();
  std::vector<TOurBank> ours;
  for (const std::string& text : c.Ours) ours.push_back(Ours(text));
  const TOptionsFileContents merged = MergeOptionsFile({Defaults(), Entries(c.Base)}, Defaults(),
                                                       ours, {Defaults(), Entries(c.Now)});
  EXPECT_EQ(NamesOf(merged.Banks), c.Merged);
  EXPECT_EQ(merged.Record.BankCount, static_cast<std::int32_t>(c.Merged.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankListMergeTest,
    ::testing::Values(
        // The bank a second manager made survives the first one's save.
        TListCase{"OtherAddedWeDidNothing", {"A"}, {"A"}, {"A", "New"}, {"A", "New"}},
        TListCase{"BothAdded", {"A"}, {"A", "+Mine"}, {"A", "Theirs"}, {"A", "Theirs", "Mine"}},
        TListCase{"BothAddedTheSameBank", {"A"}, {"A", "+New"}, {"A", "New"}, {"A", "New"}},
        TListCase{"WeRemovedTheyAdded", {"A", "B"}, {"B"}, {"A", "B", "C"}, {"B", "C"}},
        TListCase{"WeRenamedInPlace", {"A", "B"}, {"A>X", "B"}, {"A", "B", "C"}, {"X", "B", "C"}},
        TListCase{"WeRenamedWhatTheyRemoved", {"A", "B"}, {"A>X", "B"}, {"B"}, {"B", "X"}},
        TListCase{
            "WeRenamedToANameTheyListed", {"A", "B"}, {"A>X", "B"}, {"A", "B", "X"}, {"B", "X"}},
        TListCase{"TheyRemovedWeDidNothing", {"A", "B"}, {"A", "B"}, {"B"}, {"B"}},
        TListCase{"TheyRenamedWhatWeRemoved", {"A", "B"}, {"B"}, {"Y", "B"}, {"Y", "B"}},
        TListCase{"TheyMovedWeDidNothing",
                  {"A", "B", "C"},
                  {"A", "B", "C"},
                  {"C", "A", "B"},
                  {"C", "A", "B"}},
        // Our order for our banks; theirs keep their slots.
        TListCase{"WeMovedTheyAdded",
                  {"A", "B", "C"},
                  {"C", "A", "B"},
                  {"A", "D", "B", "C"},
                  {"C", "D", "A", "B"}},
        TListCase{"WeMovedOurNewBankUp", {"A"}, {"+N", "A"}, {"A", "T"}, {"N", "T", "A"}},
        // A bank whose file was missing at the load is dropped by the save, as before.
        TListCase{"MissingAtLoad", {"A", "Gone", "B"}, {"A", "B"}, {"A", "Gone", "B"}, {"A", "B"}},
        TListCase{"NothingKnownNothingOurs", {}, {}, {"A", "B"}, {"A", "B"}},
        // A file that names one bank twice: what we do applies to the first entry only.
        TListCase{"TheyListABankTwice", {"A", "B"}, {"A", "B"}, {"A", "B", "A"}, {"A", "B", "A"}},
        TListCase{"WeRemovedABankTheyListTwice", {"A", "B"}, {"B"}, {"A", "B", "A"}, {"B", "A"}},
        TListCase{"WeRenamedABankTheyListTwice",
                  {"A", "B"},
                  {"A>X", "B"},
                  {"B", "A", "A"},
                  {"B", "X", "A"}},
        TListCase{"WeMovedBanksTheyListTwice",
                  {"A", "B"},
                  {"B", "A"},
                  {"A", "C", "B", "A"},
                  {"B", "C", "A", "A"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

std::vector<std::uint8_t> BytesOf(const TOptionsFileContents& contents) {
  const auto* record = reinterpret_cast<const std::uint8_t*>(&contents.Record);
  std::vector<std::uint8_t> bytes(record, record + sizeof contents.Record);
  const auto* list = reinterpret_cast<const std::uint8_t*>(contents.Banks.data());
  bytes.insert(bytes.end(), list, list + contents.Banks.size() * sizeof(TBankListEntry));
  return bytes;
}

// A file as another program may have left it: every gap, string tail and entry tail holds bytes
// of its own. They carry no meaning, and nothing we did gives us a reason to change them.
TOptionsFileContents FileWithNoise(std::uint32_t seed) {
  std::mt19937 random(seed);
  TOptionsFileContents file;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&file.Record);
  for (std::size_t i = 0; i < sizeof file.Record; ++i)
    bytes[i] = static_cast<std::uint8_t>(random());
  std::memcpy(file.Record.Signature, OptionsSignature, sizeof OptionsSignature);
  file.Record.CurrentBank = 7;  // names no bank: kept all the same
  file.Banks = Entries({"A", "B"});
  for (TBankListEntry& entry : file.Banks) {
    for (std::size_t i = std::strlen(entry.FileName) + 1; i < sizeof entry.FileName; ++i)
      entry.FileName[i] = static_cast<char>(random());
  }
  file.Record.BankCount = 2;
  return file;
}

TEST(OptionsRecordMerge, WithoutChangesOfOursTheFileStaysByteForByte) {
  const TOptionsFileContents now = FileWithNoise(1);
  // What we read was another state of the file; our record is that state, unchanged.
  const TOptionsFileContents base = FileWithNoise(2);
  std::vector<TOurBank> ours;
  for (const TBankListEntry& entry : base.Banks) ours.push_back({entry, entry});
  EXPECT_EQ(BytesOf(MergeOptionsFile(base, base.Record, ours, now)), BytesOf(now));
}

TEST(OptionsRecordMerge, EachFieldComesFromWhoeverChangedIt) {
  TOptionsFileContents base{Defaults(), Entries({"A", "B"})};
  base.Record.BankCount = 2;
  // Ours: the autostart option, card field 3 and the window's width.
  TOptionsRecord ours = base.Record;
  ours.Autostart = 0;
  SetFieldText(ours.CardContents[3], "mine");
  ours.WindowWidth = 800;
  // Theirs: card field 4, the window's left edge, a shortcut, and the bank list.
  TOptionsFileContents now = FileWithNoise(3);
  now.Record = base.Record;
  SetFieldText(now.Record.CardContents[4], "theirs");
  now.Record.WindowLeft = 40;
  now.Record.PasteHotKey = {'V', hmCtrl | hmShift};
  now.Record.CurrentBank = 1;
  now.Banks.push_back(test::MakeEntry("C"));
  now.Record.BankCount = 3;

  const std::vector<TOurBank> banks = {Ours("A"), Ours("B")};
  const TOptionsFileContents merged = MergeOptionsFile(base, ours, banks, now);

  TOptionsFileContents expected = now;
  expected.Record.Autostart = 0;
  std::memcpy(expected.Record.CardContents[3], ours.CardContents[3], sizeof ours.CardContents[3]);
  expected.Record.WindowWidth = 800;
  EXPECT_EQ(BytesOf(merged), BytesOf(expected));
}

// A string field is one unit: our new text is written with its tail as we have it, never spliced
// with the bytes of another program's text.
TEST(OptionsRecordMerge, AFieldBothChangedIsOursWhole) {
  TOptionsFileContents base{Defaults(), {}};
  TOptionsRecord ours = base.Record;
  SetFieldText(ours.TextEditor, "vi");
  TOptionsFileContents now = base;
  SetFieldText(now.Record.TextEditor, "/usr/bin/a-much-longer-editor");
  const TOptionsFileContents merged = MergeOptionsFile(base, ours, {}, now);
  EXPECT_EQ(std::memcmp(merged.Record.TextEditor, ours.TextEditor, sizeof ours.TextEditor), 0);
}

}  // namespace
}  // namespace kestrix
