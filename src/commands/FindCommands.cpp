#include "commands/FindCommands.h"

#include <chrono>

#include "base/FieldText.h"
#include "base/FileIo.h"
#include "window/FindBar.h"

namespace kestrix {

namespace {
// How often a search reports how far it has got.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
}  // namespace

TFindCommands::~TFindCommands() {
  if (connected_) {
    // The window outlives the family: its bar must not call back into it.
    TFindBar& bar = context_.Bar;
    bar.TextChanged = nullptr;
    bar.Next = bar.Previous = bar.Closed = nullptr;
  }
  runner_.Shutdown();
}

void TFindCommands::Find1Click() {
  ConnectBar();
  TFindBar& bar = context_.Bar;
  const bool wasOpen = bar.isVisible();
  bar.Open();
  // The store may have changed since the bar was last open.
  if (!wasOpen) Start(bar.Text());
}

void TFindCommands::ConnectBar() {
  if (connected_) return;
  connected_ = true;
  TFindBar& bar = context_.Bar;
  bar.TextChanged = [this](const QString& text) { Start(text); };
  bar.Next = [this] { Step(1); };
  bar.Previous = [this] { Step(-1); };
  bar.Closed = [this] {
    Stop();
    context_.Clips.FocusClip(-1);
  };
}

void TFindCommands::Stop() {
  if (search_) search_->Cancel();
  search_.reset();
  running_ = false;
  ++generation_;
}

void TFindCommands::Start(const QString& text) {
  Stop();
  matches_.clear();
  current_ = 0;
  searched_ = unreadable_ = 0;
  TFindQuery query(text.toStdString());
  if (query.IsEmpty()) {
    total_ = 0;
    context_.Bar.SetCount("");
    return;
  }
  // The targets are copied here, on the window's thread: the worker never touches the bank list.
  std::vector<TFindTarget> targets = FindTargets(context_.Store.Banks());
  total_ = targets.size();
  running_ = true;
  ShowCount();

  const unsigned generation = generation_;
  search_ = runner_.Run<TFindSummary>(
      [this, generation, query = std::move(query),
       targets = std::move(targets)](TTaskControl& control) {
        auto reported = std::chrono::steady_clock::now();
        return FindClipboards(
            query, targets, control.CancelFlag(),
            [&](const TFindMatch& match) {
              control.Post([this, generation, match] { Found(generation, match); });
            },
            [&](std::size_t searched) {
              const auto now = std::chrono::steady_clock::now();
              if (now - reported < ProgressInterval) return;
              reported = now;
              control.Progress([this, generation, searched] { Progressed(generation, searched); });
            });
      },
      [this, generation](TTaskOutcome<TFindSummary> summary) { Ended(generation, summary); });
}

void TFindCommands::Found(unsigned generation, const TFindMatch& match) {
  if (generation != generation_) return;
  matches_.push_back(match);
  // The first clipboard found is shown at once; later ones wait for Next.
  if (matches_.size() == 1) Show(0);
  ShowCount();
}

void TFindCommands::Progressed(unsigned generation, std::size_t searched) {
  if (generation != generation_) return;
  searched_ = searched;
  ShowCount();
}

void TFindCommands::Ended(unsigned generation, const TTaskOutcome<TFindSummary>& summary) {
  if (generation != generation_ || summary.Cancelled) return;
  search_.reset();
  running_ = false;
  if (summary.Result) {
    searched_ = summary.Result->Searched;
    unreadable_ = summary.Result->Unreadable;
  }
  ShowCount();
}

void TFindCommands::Step(int delta) {
  if (!context_.Bar.isVisible() || matches_.empty()) return;
  const std::size_t count = matches_.size();
  Show(delta > 0 ? (current_ + 1) % count : (current_ + count - 1) % count);
  ShowCount();
}

void TFindCommands::Show(std::size_t index) {
  current_ = index;
  // A copy: the window handles events while it shows the clipboard, and more matches may come.
  const TFindMatch match = matches_[index];
  // The list may have changed while the search ran: the bank is found again by its name.
  TBanks& banks = context_.Store.Banks();
  int bank = -1;
  const auto named = [&](int i) {
    return i >= 0 && i < banks.BankCount() &&
           DecodeStoredText(FieldText(banks.EntryAt(i).FileName)) == match.BankName;
  };
  if (named(match.BankIndex)) {
    bank = match.BankIndex;
  } else {
    for (int i = 0; i < banks.BankCount() && bank < 0; ++i)
      if (named(i)) bank = i;
  }
  if (bank < 0) return;
  context_.Tree.SelectBankNode(bank);
  // The search read the file as it is now: one written by another program since the bank was
  // read is read again, so that the grid lists it before its row is made current.
  TBankItem& item = *banks.BankAt(bank);
  const std::string path = banks.ClipFilePath(item, match.Number);
  if (StampOf(path) != item.Slots[match.Number].Stamp) {
    banks.ReloadClip(item, match.Number, path);
    context_.Clips.FillGrid();
  }
  context_.Clips.SelectClipRow(match.Number);
  context_.Clips.RefreshClip();
}

void TFindCommands::ShowCount() {
  QString text;
  if (!matches_.empty())
    text = QString("%1 of %2").arg(current_ + 1).arg(matches_.size());
  else if (!running_)
    text = "Not found";
  if (running_ && total_ > 0) {
    const auto percent = static_cast<int>(searched_ * 100 / total_);
    text += QString(text.isEmpty() ? "Searching... %1%" : ", searching... %1%").arg(percent);
  }
  if (!running_ && unreadable_ > 0)
    text += QString("; %1").arg(QString::fromStdString(UnreadableText(unreadable_)));
  context_.Bar.SetCount(text);
}

}  // namespace kestrix
