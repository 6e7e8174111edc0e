#pragma once
// The find bar above the clipboard grid: a text field, "Next" and "Previous", and a line that
// counts the matches. It only shows and reports: the search is the find command's.
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class TFindBar : public QWidget {
 public:
  explicit TFindBar(QWidget* parent = nullptr);

  QString Text() const;
  // Shows the bar with the keyboard focus in its field, the text there selected so that typing
  // replaces it.
  void Open();
  // Hides the bar, then calls Closed.
  void Close();
  // F3 and Shift+F3 step through the matches in this control too while the bar is open.
  void StepKeysAlsoOn(QWidget* control);
  // "3 of 12", the progress of a search, or why nothing was found.
  void SetCount(const QString& text);

  // Called on every change of the text, on Enter and F3 (Next), on Shift+Enter and Shift+F3
  // (Previous), and once the bar has closed (Esc).
  std::function<void(const QString&)> TextChanged;
  std::function<void()> Next, Previous, Closed;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* FindEdit;
  QPushButton* FindNext;
  QPushButton* FindPrevious;
  QLabel* FindCount;
};

}  // namespace kestrix
