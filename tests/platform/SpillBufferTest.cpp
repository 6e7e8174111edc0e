// The bytes of a clipboard type as a capture gathers them: in memory while few, then in a file
// that has no name, read back a piece at a time; and the capture's accounting over its types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SelectionCapture.h"
#include "platform/SpillBuffer.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrix {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// More than one piece of the file's reading, with a pattern that shows a misplaced byte.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 977) % 26);
  return text;
}

TEST(SpillBuffer, GivesBackEveryByteInMemoryOrOnDiskAndLeavesNoFileBehind) {
  test::TTempDir temp;
  test::TEnv tmpdir("TMPDIR", temp.Path());
  const std::string text = Pattern((5u << 20) / 2 + 3);
  struct TCase {
    const char* Name;
    std::size_t MemoryLimit;
    bool Spilled;
  } cases[] = {{"in memory", SIZE_MAX, false},
               {"on disk from the first byte", 0, true},
               {"on disk part way", 1000, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSpillBuffer buffer(c.MemoryLimit);
    buffer.Reserve(text.size());
    for (std::size_t at = 0; at < text.size(); at += 333333)
      ASSERT_TRUE(buffer.Append(Bytes(text.substr(at, 333333))));
    EXPECT_EQ(buffer.Spilled(), c.Spilled);
    EXPECT_EQ(buffer.Size(), text.size());
    EXPECT_TRUE(test::FilesIn(temp.Path()).empty()) << "the spill file has a name";

    std::string middle(3000, '\0');
    ASSERT_TRUE(buffer.ReadAt((1u << 20) - 1000, middle.data(), middle.size()));
    EXPECT_EQ(middle, text.substr((1u << 20) - 1000, 3000));
    EXPECT_FALSE(buffer.ReadAt(text.size() - 10, middle.data(), 11)) << "read past the end";

    std::string pieces;
    std::size_t count = 0;
    EXPECT_TRUE(buffer.ForEachPiece([&](std::span<const std::uint8_t> piece) {
      pieces.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      ++count;
      return true;
    }));
    EXPECT_TRUE(pieces == text);
    EXPECT_EQ(count, c.Spilled ? 3u : 1u);
    EXPECT_FALSE(buffer.ForEachPiece([](std::span<const std::uint8_t>) { return false; }));

    {
      TSpillBuffer::TFileView view;
      buffer.MapFile(view);
      EXPECT_TRUE(std::string(view.Bytes().begin(), view.Bytes().end()) ==
                  (c.Spilled ? text : std::string()))
          << "the file's view";
    }

    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(buffer.TakeAll(whole));
    EXPECT_TRUE(std::string(whole.begin(), whole.end()) == text);
    EXPECT_GE(whole.capacity(), text.size() + 1) << "no room for a text's zero";
  }
}

TEST(SpillBuffer, ChecksUtf8ASequenceCutByAPieceAtATime) {
  // A sequence that starts just before the end of the first piece (1 MiB) of a spilled buffer.
  const std::string euro = "\xE2\x82\xAC";
  struct TCase {
    std::string Tail;
    bool Valid;
  } cases[] = {
      {euro + "after", true},
      {"\xE2\x82"
       "after",
       false},              // broken across the pieces
      {"\xE2\x82", false},  // cut by the end
      {"\xC3", false},
  };
  for (std::size_t before : {(1u << 20) - 1, (1u << 20) - 2}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(before) + " " + std::to_string(c.Tail.size()));
      TSpillBuffer buffer(0);
      ASSERT_TRUE(buffer.Append(Bytes(std::string(before, 'a'))));
      ASSERT_TRUE(buffer.Append(Bytes(c.Tail)));
      EXPECT_EQ(IsValidUtf8(buffer), c.Valid);
      TSpillBuffer inMemory;
      ASSERT_TRUE(inMemory.Append(Bytes(std::string(before, 'a') + c.Tail)));
      EXPECT_EQ(IsValidUtf8(inMemory), c.Valid);
    }
  }
}

// The capture keeps a few tens of megabytes in memory across all its types; past that a type
// goes to disk from where it passes the rest. The size limit counts all types together.
TEST(SelectionCapture, KeepsItsMemoryBudgetAndSizeLimitAcrossTypes) {
  test::TEnv limit("KESTRIX_CLIPBOARD_LIMIT", std::to_string(TSelectionCapture::MemoryBudget * 2));
  const std::string piece((TSelectionCapture::MemoryBudget * 3) / 4, 'x');
  TClipboardProgress progress;
  std::vector<std::string> seen;
  const TPieceSink sink = [&](const std::string& target, std::span<const std::uint8_t>) {
    seen.push_back(target);
  };
  TSelectionCapture capture(&progress, sink);
  capture.Listed();
  capture.Begin("first");
  ASSERT_TRUE(capture.Piece(Bytes(piece)));
  capture.End(true);
  capture.Begin("second");
  ASSERT_TRUE(capture.Piece(Bytes(piece)));
  capture.End(true);
  capture.Begin("third");  // would take the two past the limit
  EXPECT_FALSE(capture.Piece(Bytes(piece)));
  capture.End(false);
  capture.Begin("fourth");
  ASSERT_TRUE(capture.Piece(Bytes("small")));
  capture.End(true);
  capture.Skip("fifth");

  const TSelectionRead read = capture.Finish();
  EXPECT_EQ(read.Status, TSelectionStatus::Read);
  ASSERT_EQ(read.Targets.size(), 3u);
  EXPECT_FALSE(read.Targets[0].Data.Spilled());
  EXPECT_TRUE(read.Targets[1].Data.Spilled()) << "two of them would pass the memory budget";
  EXPECT_FALSE(read.Targets[2].Data.Spilled()) << "what is left of the budget holds it";
  EXPECT_EQ(read.Targets[1].Data.Size(), piece.size());
  EXPECT_EQ(read.LeftOut, (std::vector<std::string>{"third (too large)", "fifth (not read)"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "fourth"}));
  EXPECT_EQ(progress.Bytes(), 2 * piece.size() + 5);
}

TEST(SelectionCapture, OfferedTypesNoneReadIsUnavailableNotEmpty) {
  const TPieceSink none;
  TSelectionCapture unread(nullptr, none);
  unread.Listed();
  unread.Begin("silent");
  unread.End(false);
  EXPECT_EQ(unread.Finish().Status, TSelectionStatus::Unavailable);
  TSelectionCapture nothing(nullptr, none);
  nothing.Listed();
  EXPECT_EQ(nothing.Finish().Status, TSelectionStatus::Empty);
}

}  // namespace
}  // namespace kestrix
