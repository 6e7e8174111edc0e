// Which editor the options settle for each type, and what the editor choice stores.
#include <gtest/gtest.h>

#include "options/EditorOptions.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"

namespace kestrix {
namespace {

TEST(EditorOptions, TheUseDefaultFlagWinsOverAPathAndEachTypeHasItsOwnFields) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  SetFieldText(options.TextEditor, "/usr/bin/pad --x");
  SetFieldText(options.PictureEditor, "/usr/bin/draw");
  options.UseDefaultPictureEditor = 1;
  struct Case {
    std::uint8_t type;
    TEditorDecision decision;
    std::string editor, configured;
  };
  const std::vector<Case> cases = {
      {ctText, TEditorDecision::Settled, "/usr/bin/pad --x", "/usr/bin/pad --x"},
      {ctGraphics, TEditorDecision::Settled, "", ""},
      {ctRTF, TEditorDecision::Ask, "", ""},
      {ctHTML, TEditorDecision::NotEditable, "", ""},
      {ctData, TEditorDecision::NotEditable, "", ""},
  };
  for (const Case& c : cases) {
    std::string editor = "left over";
    EXPECT_EQ(DecideEditor(options, c.type, editor), c.decision) << int(c.type);
    EXPECT_EQ(editor, c.editor) << int(c.type);
    EXPECT_EQ(ConfiguredEditor(options, c.type), c.configured) << int(c.type);
  }
}

TEST(EditorOptions, WhatTheChoiceStores) {
  TOptionsRecord options;
  SetDefaultOptions(options);
  std::string editor;

  // "Default" with "Always use": an empty path and no flag, so the next edit asks again.
  EXPECT_TRUE(StoreEditorChoice(options, ctGraphics, "", true, false));
  EXPECT_EQ(DecideEditor(options, ctGraphics, editor), TEditorDecision::Ask);

  // A program without "Always use" is not kept; the flag follows its box all the same.
  EXPECT_TRUE(StoreEditorChoice(options, ctText, "/usr/bin/pad", false, false));
  EXPECT_EQ(DecideEditor(options, ctText, editor), TEditorDecision::Ask);

  // Both boxes: program and flag kept, and from then on the flag wins.
  EXPECT_TRUE(StoreEditorChoice(options, ctRTF, "/usr/bin/writer", true, true));
  EXPECT_EQ(FieldText(options.RtfEditor), "/usr/bin/writer");
  EXPECT_EQ(options.UseDefaultRtfEditor, 1);
  EXPECT_EQ(DecideEditor(options, ctRTF, editor), TEditorDecision::Settled);
  EXPECT_EQ(editor, "");

  // A command longer than the field is not cut into another one.
  EXPECT_FALSE(StoreEditorChoice(options, ctRTF, "/" + std::string(260, 'x'), true, false));
  EXPECT_EQ(FieldText(options.RtfEditor), "/usr/bin/writer");
  EXPECT_EQ(options.UseDefaultRtfEditor, 0);
  EXPECT_TRUE(StoreEditorChoice(options, ctRTF, "/" + std::string(259, 'x'), true, false));
  EXPECT_FALSE(StoreEditorChoice(options, ctHTML, "/x", true, true));
}

}  // namespace
}  // namespace kestrix
