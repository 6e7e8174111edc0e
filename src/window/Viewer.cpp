// The contents viewer below the clipboard grid: which pages show, which is active, and loading
// each kind of block into its page.
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "options/dialog/ViewerFont.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"
#include "window/DibDecoder.h"
#include "window/HtmlNesting.h"
#include "window/Form1.h"
#include "window/PictureFit.h"
#include "window/RtfReader.h"
#include "window/ViewerBlocks.h"
#include "window/TextMemo.h"

namespace kestrix {

namespace {
QString SizeText(const QSize& size) {
  return QString("Size: %1x%2").arg(size.width()).arg(size.height());
}
}  // namespace

// Pages in the order of `viewerCache_`.
QWidget* TForm1::Page(int page) const {
  QWidget* const pages[] = {TabSheet4, TabSheet5, TabSheet6, TabSheet7};
  return pages[page];
}

int TForm1::ActivePage() const {
  for (int page = vpText; page <= vpRtf; ++page)
    if (Viewer->currentWidget() == Page(page)) return page;
  return -1;
}

// Enables the pages that have data and shows exactly their tabs. With no tab at all the page
// control shows nothing, not a disabled page.
void TForm1::SetPages(const bool present[4]) {
  for (int page = vpText; page <= vpRtf; ++page) {
    const int index = Viewer->indexOf(Page(page));
    Viewer->setTabEnabled(index, present[page]);
    Viewer->setTabVisible(index, present[page]);
  }
}

void TForm1::ShowActivePage(const bool present[4]) {
  const bool any = present[vpText] || present[vpPicture] || present[vpHtml] || present[vpRtf];
  if (QWidget* current = Viewer->currentWidget()) current->setVisible(any);
}

void TForm1::EnsureBrowser() {
  if (browser_) return;
  auto* browser = new TLocalBrowser(Panel3);
  browser->setObjectName("Browser");
  Panel3->layout()->setContentsMargins(0, 0, 0, 0);
  Panel3->layout()->addWidget(browser);
  browser_ = browser;
}

void TForm1::SetActivePage(int page) { Viewer->setCurrentWidget(Page(page)); }

void TForm1::UpdateViewer() {
  if (filling_) return;
  SetStatus("Ready");
  const int slot = CurrentSlot();
  TBankItem* bank = SelectedBank();
  // Choosing pages here is not a page change of the user's: the loads follow below.
  const QSignalBlocker quiet(Viewer);

  // A reading for another clipboard is of no use any more; its row says what it did before.
  if (const TContentsLoader::TTarget* loading = loader_->Loading();
      loading && !(loading->Bank == bank && loading->Number == slot)) {
    const int number = loading->Number;
    const bool listed = loading->Bank == bank;
    loader_->Cancel();
    if (listed) RefreshRowDescription(number);
  }

  if (bank && slot != -1) {
    // Read first: a clipboard whose file changed since is read again, its type included.
    TClipContents contents;
    if (!ContentsToShow(*bank, slot, contents)) {
      // Nothing of what was shown before stays while the contents are read.
      const bool none[4] = {false, false, false, false};
      SetPages(none);
      ShowActivePage(none);
      SetInfo("");
      shown_ = TClipContents();
      ForgetViewer();
      Memo1->SetText(QString());
      Image1->clear();
      RichEdit1->clear();
      return;
    }
    shown_ = contents;
    if (bank->Slots[slot].ClipType != ctData) {
      const TClipSlot& clip = bank->Slots[slot];
      const bool present[4] = {bool(contents.TextData),
                               contents.PictureData || contents.Cut.Picture != 0,
                               bool(contents.HtmlData), bool(contents.RtfData)};
      SetPages(present);
      if (present[vpHtml]) EnsureBrowser();
      switch (clip.ClipType) {
        case ctText: SetActivePage(vpText); break;
        case ctGraphics: SetActivePage(vpPicture); break;
        case ctHTML: SetActivePage(vpHtml); break;
        case ctRTF: SetActivePage(vpRtf); break;
        default: break;
      }
      ShowActivePage(present);
      ViewerChange();
      return;
    }
  }
  shown_ = TClipContents();

  SetInfo("");
  if (!IsStdClipboardSelected()) {
    const bool none[4] = {false, false, false, false};
    SetPages(none);
    ShowActivePage(none);
    return;
  }
  IClipboard& clipboard = platform_.Clipboard;
  // Our desktop clipboard answers from the snapshot taken when it is opened.
  const bool opened = clipboard.Open();
  const bool present[4] = {clipboard.IsFormatAvailable(CF_TEXT),
                           clipboard.IsFormatAvailable(CF_DIB),
                           clipboard.IsFormatAvailable(clipboard.RegisterFormat(HtmlFormatName)),
                           clipboard.IsFormatAvailable(clipboard.RegisterFormat(RtfFormatName))};
  if (opened) clipboard.Close();
  SetPages(present);
  if (present[vpHtml]) EnsureBrowser();
  for (int page : {vpHtml, vpRtf, vpText, vpPicture}) {
    if (present[page]) {
      SetActivePage(page);
      break;
    }
  }
  ShowActivePage(present);
  for (auto& entry : viewerCache_) entry = THandle();
  ViewerChange();
}

void TForm1::ReloadViewer() {
  for (auto& entry : viewerCache_) entry = THandle::Sentinel();
}

void TForm1::ForgetViewer() {
  for (auto& entry : viewerCache_) entry = THandle();
}

namespace {
// Files up to this size are read on the window's thread: quicker than another thread, and no
// "Loading..." flashes on every row chosen.
constexpr std::uint64_t ReadAtOnceSize = std::uint64_t{4} << 20;
}  // namespace

TContentsLimit TForm1::ViewLimit() const {
  TContentsLimit limit;
  // Even a cache kept at nothing shows the first megabyte.
  limit.Bytes = std::max<std::uint64_t>(banks_->CacheBudget(), std::uint64_t{1} << 20);
  limit.TextBytes = textPageLimit_.Bytes;
  return limit;
}

bool TForm1::IsLoadingContents(const TBankItem* bank, int slot) const {
  const TContentsLoader::TTarget* loading = loader_->Loading();
  return loading && loading->Bank == bank && loading->Number == slot;
}

bool TForm1::ContentsToShow(TBankItem& bank, int slot, TClipContents& contents) {
  const TBanks::TContentsLookUp found = banks_->LookUpContents(bank, slot, false);
  if (found.State != TBanks::TContentsLookUp::Read) {
    contents = found.Contents;
    return true;
  }
  TContentsLoader::TTarget target{&bank, slot, found.Path, found.FileStamp};
  if (const TContentsLoader::TTarget* loading = loader_->Loading(); loading && *loading == target)
    return false;
  if (found.Path == unreadablePath_ && found.FileStamp == unreadableStamp_) {
    contents = TClipContents();
    return true;
  }
  if (found.FileStamp.Size <= ReadAtOnceSize) {
    contents = banks_->Contents(bank, slot, ViewLimit());
    return true;
  }
  loader_->Start(std::move(target), found.Slot, ViewLimit());
  RefreshRowDescription(slot);
  return false;
}

void TForm1::ContentsLoaded(const TContentsLoader::TTarget& target, TBanks::TContentsRead read) {
  const int index = banks_->IndexOf(target.Bank);
  if (closed_ || index < 0) return;
  TBankItem& bank = *banks_->BankAt(index);
  if (read.State == TBanks::TContentsRead::Read) {
    changedReads_ = 0;
    banks_->TakeContents(bank, target.Number, target.Path, read);
  } else if (read.State == TBanks::TContentsRead::Failed || ++changedReads_ >= 3) {
    // Nothing to show (a file changing all the time included), until the file changes.
    changedReads_ = 0;
    unreadablePath_ = target.Path;
    unreadableStamp_ = target.Stamp;
  }
  // The row shows the header as read, and the viewer the contents while the clipboard is still
  // the selected one; a file changed under the reading is read again.
  if (&bank == SelectedBank()) FillGrid();
}

void TForm1::ShowCutInfo(int page) {
  // The text page says itself what of its text it shows (ShowText).
  if (page == vpText) return;
  const std::uint32_t whole[4] = {shown_.Cut.Text, shown_.Cut.Picture, shown_.Cut.Html,
                                  shown_.Cut.Rtf};
  if (page < vpText || page > vpRtf || whole[page] == 0) return;
  if (page == vpPicture) {
    SetInfo("Picture too large to show: " + FormatSize(whole[page]));
    return;
  }
  const THandle* const blocks[4] = {&shown_.TextData, &shown_.PictureData, &shown_.HtmlData,
                                    &shown_.RtfData};
  // The block kept ends with the zero the cut added.
  const auto kept = static_cast<std::uint32_t>(blocks[page]->Size() - 1);
  SetInfo("Only the first " + FormatSize(kept) + " of " + FormatSize(whole[page]) + " shown");
}

void TForm1::ViewerChange() {
  const int page = ActivePage();
  if (TBankItem* bank = SelectedBank()) {
    const int slot = CurrentSlot();
    if (slot < 0 || IsLoadingContents(bank, slot)) return;  // nothing to load yet
    if (page == vpText) {
      ShowText(shown_.TextData);
    } else if (page == vpPicture) {
      ShowPicture(shown_.PictureData);
    } else if (page == vpHtml || page == vpRtf) {
      Timer1->stop();
      Timer1->start();
    }
    ShowCutInfo(page);
  } else if (IsStdClipboardSelected()) {
    switch (page) {
      case vpText: ShowStdText(); break;
      case vpPicture: ShowStdPicture(); break;
      case vpHtml: ShowStdHtml(); break;
      case vpRtf: ShowStdRtf(); break;
      default: break;
    }
  }
}

void TForm1::ViewerChanging() { Viewer->setFocus(); }

void TForm1::Timer1Timer() {
  Timer1->stop();
  TBankItem* bank = SelectedBank();
  const int slot = CurrentSlot();
  if (!bank || slot == -1 || IsLoadingContents(bank, slot)) return;
  const int page = ActivePage();
  if (page == vpHtml)
    ShowHtml(shown_.HtmlData);
  else if (page == vpRtf)
    ShowRtf(shown_.RtfData);
  ShowCutInfo(page);
}

// The desktop clipboard's block of a format is only read, while the clipboard is held.
static void ShowFromClipboard(IClipboard& clipboard, std::uint32_t format, TForm1& form,
                              void (TForm1::*show)(const THandle&)) {
  if (!clipboard.Open()) return;
  const THandle block = clipboard.GetData(format);
  (form.*show)(block);
  clipboard.Close();
}

void TForm1::ShowStdText() {
  ShowFromClipboard(platform_.Clipboard, CF_TEXT, *this, &TForm1::ShowText);
}
void TForm1::ShowStdPicture() {
  ShowFromClipboard(platform_.Clipboard, CF_DIB, *this, &TForm1::ShowPicture);
}
void TForm1::ShowStdHtml() {
  IClipboard& clipboard = platform_.Clipboard;
  ShowFromClipboard(clipboard, clipboard.RegisterFormat(HtmlFormatName), *this, &TForm1::ShowHtml);
}
void TForm1::ShowStdRtf() {
  IClipboard& clipboard = platform_.Clipboard;
  ShowFromClipboard(clipboard, clipboard.RegisterFormat(RtfFormatName), *this, &TForm1::ShowRtf);
}

void TForm1::ShowText(const THandle& block) {
  if (!block || block != viewerCache_[vpText]) {
    viewerCache_[vpText] = block;
    textShown_ = textWhole_ = 0;
    if (block) {
      ++viewerLoads_[vpText];
      SetStatus("Loading text");
      const std::string_view text = BlockText(block);
      // Cut before decoding: a text of any size costs only its first part.
      const std::string_view part = FirstTextPart(text, textPageLimit_.Bytes, textPageLimit_.Lines);
      Memo1->SetText(QString::fromStdString(DecodeStoredText(part)));
      const auto bytes = [](std::uint64_t size) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
      };
      textShown_ = bytes(part.size());
      // A clipboard's text kept in part stands for its whole block in the file.
      textWhole_ =
          block == shown_.TextData && shown_.Cut.Text ? shown_.Cut.Text : bytes(text.size());
      SetStatus("Ready");
    } else {
      Memo1->SetText(QString());  // stops the steps of a text still going in, too
    }
  }
  SetInfo(textShown_ < textWhole_ ? "Only the first " + FormatSize(textShown_) + " of " +
                                        FormatSize(textWhole_) + " shown"
                                  : QString());
}

void TForm1::ShowPicture(const THandle& block) {
  if (block && block == viewerCache_[vpPicture]) {
    SetInfo(SizeText(Image1->pixmap().size()));
    return;
  }
  viewerCache_[vpPicture] = block;
  if (!block) {
    Image1->clear();
    return;
  }
  ++viewerLoads_[vpPicture];
  SetStatus("Loading graphics");
  const QImage bitmap = DibToBitmap(block);
  Image1->setPixmap(QPixmap::fromImage(bitmap));

  TabSheet5->layout()->activate();
  ImagePanel->setMinimumHeight(0);
  // The whole page, whether or not the last picture needed a scroll bar.
  const QSize area = PictureScroll->contentsRect().size();
  TPictureFit fit = FitPicture(bitmap.width(), bitmap.height(), area.width(), area.height());
  if (fit.Height > area.height()) {
    // Taller than the page: fitted beside the scroll bar it needs, from the top, scrolling.
    const int bar = PictureScroll->verticalScrollBar()->sizeHint().width();
    fit = FitPicture(bitmap.width(), bitmap.height(), area.width() - bar, area.height());
    fit.Top = 0;
    ImagePanel->setMinimumHeight(fit.Height);
  }
  Image1->setScaledContents(fit.Stretch);
  Image1->setGeometry(fit.Left, fit.Top, fit.Width, fit.Height);

  SetInfo(SizeText(bitmap.size()));
  SetStatus("Ready");
}

void TForm1::ShowHtml(const THandle& block) {
  SetInfo("");
  if (block && block == viewerCache_[vpHtml]) return;
  viewerCache_[vpHtml] = block;
  EnsureBrowser();
  if (!block) {
    static_cast<TLocalBrowser*>(browser_)->Navigate("about:");
    return;
  }
  ++viewerLoads_[vpHtml];
  SetStatus("Loading HTML file");
  WriteHtmlFile(std::string(BlockText(block)));
  SetStatus("Ready");
}

void TForm1::WriteHtmlFile(const std::string& text) {
  EnsureBrowser();
  auto* browser = static_cast<TLocalBrowser*>(browser_);
  const std::string path = appDir_ + "tmp.htm";
  if (!WriteHtmlFileTo(path, text)) {
    browser->Navigate("about:");
    return;
  }
  browser->Navigate(QString::fromStdString(path));
}

void TForm1::ShowRtf(const THandle& block) {
  SetInfo("");
  if (block && block == viewerCache_[vpRtf]) return;
  viewerCache_[vpRtf] = block;
  if (!block) {
    RichEdit1->clear();
    return;
  }
  ++viewerLoads_[vpRtf];
  SetStatus("Processing RTF");
  LoadRtf(*RichEdit1->document(), BlockText(block));
  RichEdit1->raise();
  SetStatus("Ready");
}

void TForm1::ApplyViewerFont() {
  Memo1->setFont(ViewerFont(options_, platform_.Dialogs.ScreenFonts()));
}

}  // namespace kestrix
