#pragma once
// What the test X clients (a clipboard owner, a clipboard manager) share: the program's own xcb
// helpers, among them the answer to a selection request.
#include "platform/linux/Xcb.h"

namespace kestrix::test {

using kestrix::AnswerRequest;

}  // namespace kestrix::test
