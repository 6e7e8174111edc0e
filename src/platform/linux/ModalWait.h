#pragma once
// The two waits that hold the program in one place while the desktop goes on: the window waiting
// for an external editor (disabled meanwhile, as under a modal dialog), and the process serving
// its clipboard to the clipboard manager as it ends. Each runs a local event loop of its own, as
// a modal dialog does, and nothing else turns the event loop.
#include <functional>

namespace kestrix {

// Runs a local event loop until `done` says so (true) or `giveUp` does (false); both are asked
// every `pollMs`. `userInput` lets keys and clicks through to whatever still takes them.
bool WaitModally(const std::function<bool()>& done, const std::function<bool()>& giveUp,
                 bool userInput, int pollMs = 50);

// Runs a local event loop for `milliseconds`, without user input: what the process owns on the
// desktop (its clipboard) is served meanwhile.
void ServeFor(int milliseconds);

}  // namespace kestrix
