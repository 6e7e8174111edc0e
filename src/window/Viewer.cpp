// Placeholder of the contents viewer until it lands: pages stay as they are and nothing is
// loaded. This whole file is replaced by the viewer.
#include "window/Form1.h"

namespace kestrix {

void TForm1::UpdateViewer() {}
void TForm1::ViewerChange() {}
void TForm1::ViewerChanging() {}
void TForm1::Timer1Timer() {}
void TForm1::ShowText(const THandle&) {}
void TForm1::ShowPicture(const THandle&) {}
void TForm1::ShowHtml(const THandle&) {}
void TForm1::ShowRtf(const THandle&) {}
void TForm1::ShowStdText() {}
void TForm1::ShowStdPicture() {}
void TForm1::ShowStdHtml() {}
void TForm1::ShowStdRtf() {}
void TForm1::WriteHtmlFile(const std::string&) {}
void TForm1::ApplyViewerFont() {}

}  // namespace kestrix
