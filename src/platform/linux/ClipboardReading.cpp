#include "platform/linux/ClipboardReading.h"

#include <algorithm>
#include <memory>

#include "platform/linux/X11SelectionReader.h"

namespace kestrix {

TFormatRegistry& ProcessFormatRegistry() {
  static TFormatRegistry registry;
  return registry;
}

TSelectionRead ReadChosenSelection(const TSelectionReaderCall& read, TClipboardProgress& progress,
                                   const std::function<void(bool pictures)>& chosen,
                                   TPreparedPicture* prepared) {
  bool told = false;
  std::vector<std::string> owners;  // the owner's order, which the formats keep
  std::unique_ptr<TPicturePreparer> preparer;
  TSelectionRead result = read(
      [&](const std::vector<std::string>& offered) {
        owners = offered;
        std::vector<std::string> names = TargetsWorthReading(offered);
        told = true;
        if (prepared) preparer = std::make_unique<TPicturePreparer>(names, prepared->Apart);
        if (chosen) chosen(std::any_of(names.begin(), names.end(), IsPictureTarget));
        return names;
      },
      &progress, {});
  if (!told && chosen) chosen(false);
  // Read with the types a user needs first, stored in the order their owner gave them.
  auto place = [&](const TSelectionTarget& target) {
    return std::find(owners.begin(), owners.end(), target.Name) - owners.begin();
  };
  std::stable_sort(
      result.Targets.begin(), result.Targets.end(),
      [&](const TSelectionTarget& a, const TSelectionTarget& b) { return place(a) < place(b); });
  if (preparer) *prepared = preparer->Finish(result.Targets);
  return result;
}

TSelectionRead ReadX11Selection(TClipboardProgress& progress,
                                const std::function<void(bool pictures)>& chosen,
                                TPreparedPicture* prepared) {
  TX11SelectionReader reader;
  return ReadChosenSelection(
      [&](const TTargetChooser& choose, TClipboardProgress* p, const TPieceSink& pieces) {
        return reader.Read(choose, p, pieces);
      },
      progress, chosen, prepared);
}

TClipboardSnapshot ReadX11Clipboard(TClipboardProgress& progress) {
  TPreparedPicture prepared;
  TSelectionRead read = ReadX11Selection(progress, {}, &prepared);
  return SnapshotOfSelection(std::move(read), std::move(prepared));
}

TClipboardSnapshot SnapshotOfSelection(TSelectionRead read, TPreparedPicture prepared) {
  TClipboardSnapshot snapshot;
  snapshot.LeftOut = std::move(read.LeftOut);  // also when nothing could be read: they say why
  if (read.Status == TSelectionStatus::Unavailable) return snapshot;
  snapshot.Readable = true;
  TFormatRegistry& registry = ProcessFormatRegistry();
  for (TFormatData& f : FormatsFromTargets(std::move(read.Targets), registry, std::move(prepared)))
    snapshot.Formats.push_back({f.Format, registry.NameOf(f.Format), std::move(f.Data),
                                std::move(f.Spilled), std::move(f.Later)});
  return snapshot;
}

}  // namespace kestrix
