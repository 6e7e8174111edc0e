// kbank find: a text across every bank of the store, as the manager's Find looks for it.
#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "options/Options.h"
#include "platform/AppDir.h"
#include "search/FindClipboards.h"

namespace kestrix::cli {

namespace {

constexpr int FoundExit = 0;
constexpr int NothingFoundExit = 1;
constexpr int UsageExit = 2;

int FindUsage(const std::string& problem) {
  std::cerr << "kbank: " << problem << "\nusage: kbank find TEXT [--json]\n";
  return UsageExit;
}

void PrintMatch(const TFindMatch& match, bool json) {
  if (json) {
    std::cout << "{\"bank\": " << JsonString(match.BankName) << ", \"number\": " << match.Number
              << ", \"name\": " << JsonString(match.Name)
              << ", \"type\": " << JsonString(match.Type)
              << ", \"in\": " << JsonString(MatchPlaceText(match.Place))
              << ", \"snippet\": " << JsonString(match.Snippet) << "}\n";
  } else {
    std::cout << match.BankName << ' ' << match.Number << ": " << match.Snippet << '\n';
  }
}

}  // namespace

int RunFind(const Args& args) {
  bool json = false;
  std::vector<std::string> texts;
  bool options = true;  // "--" ends them, so that a text may begin with "--"
  for (const std::string& arg : args) {
    if (options && arg == "--")
      options = false;
    else if (options && arg == "--json")
      json = true;
    else if (options && arg.rfind("--", 0) == 0)
      return FindUsage("unknown option \"" + arg + "\"");
    else
      texts.push_back(arg);
  }
  if (texts.size() != 1)
    return FindUsage(texts.empty() ? "find needs a text" : "find takes one text");
  const TFindQuery query(texts[0]);
  if (query.IsEmpty()) return FindUsage("find needs a text that is not blank");

  // The store the manager shows: KESTRIX_HOME, else the installed data folder.
  const TLoadedOptions loaded = LoadOptions(ResolveAppDir());
  for (const std::string& error : loaded.Errors) Fail(error);
  const std::atomic<bool> never{false};
  const TFindSummary summary = FindClipboards(query, FindTargets(*loaded.Banks), never,
                                              [json](const TFindMatch& m) { PrintMatch(m, json); });
  std::cout.flush();
  if (summary.Unreadable) Fail(UnreadableText(summary.Unreadable));
  return summary.Matches ? FoundExit : NothingFoundExit;
}

}  // namespace kestrix::cli
