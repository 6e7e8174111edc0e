#pragma once
// Large blocks of our own X11 clipboard offer served straight from their clipboard file: a
// program that asks for one gets it in pieces (INCR), each read from the file as the program
// takes the one before, so that the block is never held in memory whole. The toolkit lists these
// targets with the rest of the offer and serves everything else.
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/linux/StreamedBlock.h"

namespace kestrix {

class TX11StreamedOffer : public QAbstractNativeEventFilter {
 public:
  ~TX11StreamedOffer() override;

  // Serves the blocks' types as targets of the clipboard selection through the toolkit's own X
  // connection, in place of those served before. Needs the toolkit's xcb platform; false
  // without it.
  bool Serve(const std::vector<TStreamedBlock>& blocks);
  // Serves nothing any more: the files are let go.
  void Stop();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct TServed {
    std::uint32_t Atom;
    std::uint32_t Type;  // the type the data is given as
    TBlockInFile Block;
    bool EndsAtZero;
  };
  struct TTransfer {
    std::uint32_t Requestor, Property, Type;
    const TServed* Served;
    std::uint64_t Position = 0;
    bool Ended = false;  // the last piece, empty, has been asked for
  };
  bool Request(const void* event);
  bool PropertyDeleted(const void* event);
  // Puts the next piece of `transfer` in its property; false once the empty last one went.
  bool SendPiece(TTransfer& transfer);

  void* connection_ = nullptr;
  bool installed_ = false;
  std::uint32_t clipboard_ = 0, incr_ = 0;
  std::size_t pieceSize_ = 0;
  std::list<TServed> served_;
  std::list<TTransfer> transfers_;
};

}  // namespace kestrix
