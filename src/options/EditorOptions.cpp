#include "options/EditorOptions.h"

#include "store/BankFormat.h"
#include "base/FieldText.h"

namespace kestrix {

namespace {

struct TEditorFields {
  char* Path;
  std::size_t Width;
  std::uint8_t* UseDefault;
};

std::optional<TEditorFields> FieldsOf(TOptionsRecord& options, std::uint8_t type) {
  switch (type) {
    case ctText:
      return TEditorFields{options.TextEditor, sizeof options.TextEditor,
                           &options.UseDefaultTextEditor};
    case ctGraphics:
      return TEditorFields{options.PictureEditor, sizeof options.PictureEditor,
                           &options.UseDefaultPictureEditor};
    case ctRTF:
      return TEditorFields{options.RtfEditor, sizeof options.RtfEditor,
                           &options.UseDefaultRtfEditor};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<TEditorSetting> EditorSetting(const TOptionsRecord& options, std::uint8_t type) {
  auto fields = FieldsOf(const_cast<TOptionsRecord&>(options), type);
  if (!fields) return std::nullopt;
  return TEditorSetting{FieldText(fields->Path, fields->Width), *fields->UseDefault != 0};
}

std::string ConfiguredEditor(const TOptionsRecord& options, std::uint8_t type) {
  auto setting = EditorSetting(options, type);
  return setting && !setting->UseDefault ? setting->Path : std::string();
}

TEditorDecision DecideEditor(const TOptionsRecord& options, std::uint8_t type,
                             std::string& editor) {
  editor.clear();
  auto setting = EditorSetting(options, type);
  if (!setting) return TEditorDecision::NotEditable;
  if (setting->UseDefault) return TEditorDecision::Settled;
  if (setting->Path.empty()) return TEditorDecision::Ask;
  editor = setting->Path;
  return TEditorDecision::Settled;
}

bool StoreEditorChoice(TOptionsRecord& options, std::uint8_t type, const std::string& editor,
                       bool always, bool useDefault) {
  auto fields = FieldsOf(options, type);
  if (!fields) return false;
  *fields->UseDefault = useDefault ? 1 : 0;
  if (!always) return true;
  if (editor.size() >= fields->Width) return false;
  SetFieldText(fields->Path, fields->Width, editor);
  return true;
}

}  // namespace kestrix
