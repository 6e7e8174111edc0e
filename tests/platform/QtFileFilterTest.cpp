// The filters of the file dialogs in the form Qt takes them: each entry's patterns shown once,
// in the last parentheses, where Qt reads them from.
#include <gtest/gtest.h>

#include "platform/linux/QtDialogs.h"

namespace kestrix {
namespace {

TEST(QtFileFilter, EachEntryShowsItsPatternsOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Descriptions that already name their patterns, as the program's dialogs give them.
      {"Executables (*)|*", "Executables (*)"},
      {"Kestrix banks (*.clb)|*.clb", "Kestrix banks (*.clb)"},
      // "*.*" is every file, also those without a dot (most programs): "*" here.
      {"Compressed Kestrix Banks (*.ckb)|*.ckb|All files (*.*)|*.*",
       "Compressed Kestrix Banks (*.ckb);;All files (*)"},
      {"All files|*.*;*", "All files (*)"},
      {"Pictures (*.bmp;*.png)|*.bmp;*.png", "Pictures (*.bmp *.png)"},
      // Descriptions without them, or with other words in parentheses, get them added.
      {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
      {"Banks (shared)|*.clb", "Banks (shared) (*.clb)"},
      {"Texts (*.txt)|*.log", "Texts (*.txt) (*.log)"},
  };
  for (const auto& [filter, expected] : cases) {
    EXPECT_EQ(QtFileFilter(filter).toStdString(), expected) << filter;
  }
}

}  // namespace
}  // namespace kestrix
