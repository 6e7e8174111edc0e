#pragma once
// The export dialog: the local and shared banks to choose from, and the export itself on a
// worker while the progress dialog is shown.
#include <QDialog>
#include <QIcon>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "archive/Archive.h"
#include "platform/Platform.h"
#include "platform/linux/QtTaskRunner.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kestrix {

class TBanks;

class TForm7 : public QDialog {
  Q_OBJECT

 public:
  // `treeImage` gives the bank tree's images by index: 1 a local bank, 2 a shared bank.
  // `selectedBank` (an index in the bank list, -1 for none) starts chosen.
  TForm7(TPlatform& platform, const TBanks& banks, const std::function<QIcon(int)>& treeImage,
         int selectedBank = -1, QWidget* parent = nullptr);
  ~TForm7() override;

  static constexpr char SaveDialog1Filter[] =
      "Compressed Kestrix Banks (*.ckb)|*.ckb|All files (*.*)|*.*";

  QLabel* Label2;
  QListWidget* ListView1;  // item data: the bank's index in the bank list
  QPushButton* Button4;    // "Select all"
  QPushButton* Button2;    // "Export..."
  QPushButton* Button3;    // "Cancel"
  QPushButton* Button1;    // "Help"
  std::string SaveDialog1FileName;

  TStopFlag StopFlag{0};
  std::atomic<std::int32_t> Success{0};
  TArchiveProgress Progress;
  // For tests: run on the worker before it writes anything.
  std::function<void()> WorkerStarted;

  void Button4Click();
  void Button2Click();
  void Button1Click();
  // Writes the archive of the selected banks; runs on the worker.
  bool WriteArchive(const std::atomic<bool>& cancel);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TPlatform& platform_;
  const TBanks& banks_;
  std::vector<TExportBank> chosen_;  // taken from the list before the worker starts
  TQtTaskRunner runner_;             // last: the worker is joined before the rest goes
};

}  // namespace kestrix
