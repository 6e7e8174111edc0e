// The contents viewer below the clipboard grid: which pages show, which is active, and loading
// each kind of block into its page.
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include "options/dialog/ViewerFont.h"
#include "store/BankFormat.h"
#include "base/FieldText.h"
#include "window/DibDecoder.h"
#include "window/HtmlNesting.h"
#include "window/Form1.h"
#include "window/PictureFit.h"
#include "window/RtfReader.h"
#include "window/ViewerBlocks.h"

namespace kestrix {

namespace {
QString SizeText(const QSize& size) { return QString("Size: %1x%2").arg(size.width()).arg(size.height()); }
}  // namespace

// Pages in the order of `ViewerCache`.
static QWidget* Page(const TForm1& form, int page) {
  QWidget* const pages[] = {form.TabSheet4, form.TabSheet5, form.TabSheet6, form.TabSheet7};
  return pages[page];
}

static int ActivePage(const TForm1& form) {
  for (int page = vpText; page <= vpRtf; ++page)
    if (form.Viewer->currentWidget() == Page(form, page)) return page;
  return -1;
}

// Enables the pages that have data and shows exactly their tabs. With no tab at all the page
// control shows nothing, not a disabled page.
static void SetPages(TForm1& form, const bool present[4]) {
  for (int page = vpText; page <= vpRtf; ++page) {
    const int index = form.Viewer->indexOf(Page(form, page));
    form.Viewer->setTabEnabled(index, present[page]);
    form.Viewer->setTabVisible(index, present[page]);
  }
}

static void ShowActivePage(TForm1& form, const bool present[4]) {
  const bool any = present[vpText] || present[vpPicture] || present[vpHtml] || present[vpRtf];
  if (QWidget* current = form.Viewer->currentWidget()) current->setVisible(any);
}

static void EnsureBrowser(TForm1& form) {
  if (form.Browser) return;
  auto* browser = new TLocalBrowser(form.Panel3);
  browser->setObjectName("Browser");
  form.Panel3->layout()->setContentsMargins(0, 0, 0, 0);
  form.Panel3->layout()->addWidget(browser);
  form.Browser = browser;
}

static void SetActivePage(TForm1& form, int page) { form.Viewer->setCurrentWidget(Page(form, page)); }

void TForm1::UpdateViewer() {
  if (Filling) return;
  SetStatus("Ready");
  const int slot = CurrentSlot();
  TBankItem* bank = SelectedBank();
  // Choosing pages here is not a page change of the user's: the loads follow below.
  const QSignalBlocker quiet(Viewer);

  // Read first: a clipboard whose file changed since is read again, its type included.
  const TClipContents contents = bank && slot != -1 ? Banks->Contents(*bank, slot) : TClipContents();
  if (bank && slot != -1 && bank->Slots[slot].ClipType != ctData) {
    const TClipSlot& clip = bank->Slots[slot];
    const bool present[4] = {bool(contents.TextData), bool(contents.PictureData), bool(contents.HtmlData),
                             bool(contents.RtfData)};
    SetPages(*this, present);
    if (present[vpHtml]) EnsureBrowser(*this);
    switch (clip.ClipType) {
      case ctText: SetActivePage(*this, vpText); break;
      case ctGraphics: SetActivePage(*this, vpPicture); break;
      case ctHTML: SetActivePage(*this, vpHtml); break;
      case ctRTF: SetActivePage(*this, vpRtf); break;
      default: break;
    }
    ShowActivePage(*this, present);
    ViewerChange();
    return;
  }

  SetInfo("");
  if (!IsStdClipboardSelected()) {
    const bool none[4] = {false, false, false, false};
    SetPages(*this, none);
    ShowActivePage(*this, none);
    return;
  }
  IClipboard& clipboard = Platform.Clipboard;
  // Our desktop clipboard answers from the snapshot taken when it is opened.
  const bool opened = clipboard.Open();
  const bool present[4] = {clipboard.IsFormatAvailable(CF_TEXT), clipboard.IsFormatAvailable(CF_DIB),
                           clipboard.IsFormatAvailable(clipboard.RegisterFormat(HtmlFormatName)),
                           clipboard.IsFormatAvailable(clipboard.RegisterFormat(RtfFormatName))};
  if (opened) clipboard.Close();
  SetPages(*this, present);
  if (present[vpHtml]) EnsureBrowser(*this);
  for (int page : {vpHtml, vpRtf, vpText, vpPicture}) {
    if (present[page]) {
      SetActivePage(*this, page);
      break;
    }
  }
  ShowActivePage(*this, present);
  for (auto& entry : ViewerCache) entry = THandle();
  ViewerChange();
}

void TForm1::ViewerChange() {
  const int page = ActivePage(*this);
  if (TBankItem* bank = SelectedBank()) {
    const int slot = CurrentSlot();
    if (slot < 0) return;  // no clipboard: nothing to load (the pages are hidden)
    if (page == vpText) {
      ShowText(Banks->Contents(*bank, slot).TextData);
    } else if (page == vpPicture) {
      ShowPicture(Banks->Contents(*bank, slot).PictureData);
    } else if (page == vpHtml || page == vpRtf) {
      Timer1->stop();
      Timer1->start();
    }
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
  if (!bank || slot == -1) return;
  const int page = ActivePage(*this);
  if (page == vpHtml) ShowHtml(Banks->Contents(*bank, slot).HtmlData);
  else if (page == vpRtf) ShowRtf(Banks->Contents(*bank, slot).RtfData);
}

// The desktop clipboard's block of a format is only read, while the clipboard is held.
static void ShowFromClipboard(TForm1& form, std::uint32_t format, void (TForm1::*show)(const THandle&)) {
  IClipboard& clipboard = form.Platform.Clipboard;
  if (!clipboard.Open()) return;
  const THandle block = clipboard.GetData(format);
  (form.*show)(block);
  clipboard.Close();
}

void TForm1::ShowStdText() { ShowFromClipboard(*this, CF_TEXT, &TForm1::ShowText); }
void TForm1::ShowStdPicture() { ShowFromClipboard(*this, CF_DIB, &TForm1::ShowPicture); }
void TForm1::ShowStdHtml() {
  ShowFromClipboard(*this, Platform.Clipboard.RegisterFormat(HtmlFormatName), &TForm1::ShowHtml);
}
void TForm1::ShowStdRtf() {
  ShowFromClipboard(*this, Platform.Clipboard.RegisterFormat(RtfFormatName), &TForm1::ShowRtf);
}

void TForm1::ShowText(const THandle& block) {
  SetInfo("");
  if (block && block == ViewerCache[vpText]) return;
  ViewerCache[vpText] = block;
  if (!block) {
    Memo1->clear();
    return;
  }
  ++ViewerLoads[vpText];
  SetStatus("Loading text");
  Memo1->SetText(QString::fromStdString(DecodeStoredText(BlockText(block))));
  SetStatus("Ready");
}

void TForm1::ShowPicture(const THandle& block) {
  if (block && block == ViewerCache[vpPicture]) {
    SetInfo(SizeText(Image1->pixmap().size()));
    return;
  }
  ViewerCache[vpPicture] = block;
  if (!block) {
    Image1->clear();
    return;
  }
  ++ViewerLoads[vpPicture];
  SetStatus("Loading graphics");
  const QImage bitmap = DibToBitmap(block);
  Image1->setPixmap(QPixmap::fromImage(bitmap));

  TabSheet5->layout()->activate();
  const QSize area = ImagePanel->size();
  const TPictureFit fit = FitPicture(bitmap.width(), bitmap.height(), area.width(), area.height());
  Image1->setScaledContents(fit.Stretch);
  Image1->setGeometry(fit.Left, fit.Top, fit.Width, fit.Height);

  SetInfo(SizeText(bitmap.size()));
  SetStatus("Ready");
}

void TForm1::ShowHtml(const THandle& block) {
  SetInfo("");
  if (block && block == ViewerCache[vpHtml]) return;
  ViewerCache[vpHtml] = block;
  EnsureBrowser(*this);
  if (!block) {
    static_cast<TLocalBrowser*>(Browser)->Navigate("about:");
    return;
  }
  ++ViewerLoads[vpHtml];
  SetStatus("Loading HTML file");
  WriteHtmlFile(std::string(BlockText(block)));
  SetStatus("Ready");
}

void TForm1::WriteHtmlFile(const std::string& text) {
  EnsureBrowser(*this);
  auto* browser = static_cast<TLocalBrowser*>(Browser);
  const std::string path = AppDir + "tmp.htm";
  if (!WriteHtmlFileTo(path, text)) {
    browser->Navigate("about:");
    return;
  }
  browser->Navigate(QString::fromStdString(path));
}

void TForm1::ShowRtf(const THandle& block) {
  SetInfo("");
  if (block && block == ViewerCache[vpRtf]) return;
  ViewerCache[vpRtf] = block;
  if (!block) {
    RichEdit1->clear();
    return;
  }
  ++ViewerLoads[vpRtf];
  SetStatus("Processing RTF");
  LoadRtf(*RichEdit1->document(), BlockText(block));
  RichEdit1->raise();
  SetStatus("Ready");
}

void TForm1::ApplyViewerFont() {
  Memo1->setFont(ViewerFont(Options, Platform.Dialogs.ScreenFonts()));
}

}  // namespace kestrix
