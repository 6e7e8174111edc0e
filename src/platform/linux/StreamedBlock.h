#pragma once
// Blocks of our own offer that go out from their clipboard files as they are stored, a piece at
// a time, whichever way the offer is made (X11 or data-control).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/ClipboardMapping.h"

namespace kestrix {

struct TStreamedBlock {
  std::uint32_t Format = 0;
  TBlockInFile Block;
  std::vector<std::string> Types;  // the types it is offered under
  bool EndsAtZero = false;         // a text: it ends before its first zero
};

// Sorts the blocks set in their files. Those that go out as stored are returned: a text that is
// UTF-8 up to its first zero (unless a wide text wins over it), and every registered format the
// mapping offers unchanged; and the picture (CF_DIB), with no types, from which the offer makes
// image types when they are asked for. Those the mapping converts (a wide text, HTML, a text in
// the old code page) are read whole into `formats`; any other is left out, as the offer would.
std::vector<TStreamedBlock> StreamedBlocks(std::vector<TFormatInFile> inFile,
                                           std::vector<TFormatData>& formats,
                                           const TFormatRegistry& registry);

// The picture's block among them; none when it is not there.
TBlockInFile DibInFile(const std::vector<TStreamedBlock>& streamed);

}  // namespace kestrix
