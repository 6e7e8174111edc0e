#include "platform/linux/PngToDib.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace kestrix {

namespace {

// Pictures past this many bytes of 32-bit pixels are left to the toolkit, whose own size limit
// then decides as before.
constexpr std::uint64_t MaxPixelBytes = 128ull << 20;

struct TPngByteSource {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void ReadFromSpan(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<TPngByteSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->at) png_error(png, "read past the end");
  std::memcpy(out, source->bytes.data() + source->at, length);
  source->at += length;
}

// Warnings change nothing in the pixels, and a fault only sends the picture to the toolkit's
// decoder: neither is shown.
void IgnoreWarning(png_structp, png_const_charp) {}
[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PutLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Checks the header, sets libpng up to give a DIB's rows, and makes the DIB's block and header.
// False for a kind left to the toolkit.
bool StartDib(png_structp png, png_infop info, TPngDib& made) {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (depth != 8 || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) ||
      interlace != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_tRNS) || width == 0 ||
      height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
      std::uint64_t{width} * height * 4 > MaxPixelBytes)
    return false;
  const int bits = colourType == PNG_COLOR_TYPE_RGB ? 24 : 32;
  png_set_bgr(png);  // a DIB's byte order
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * (bits / 8)) return false;

  made.Dib = THandle::Alloc(40 + std::size_t{DibStride(width, bits)} * height);
  if (!made.Dib) return false;
  // The toolkit keeps the PNG's own resolution when it gives one in dots per metre; the caller
  // writes it, or the toolkit's default.
  made.DotsPerMeterX = png_get_x_pixels_per_meter(png, info);
  made.DotsPerMeterY = png_get_y_pixels_per_meter(png, info);
  WriteDibHeader(made.Dib.Data(), width, height, bits, 0, 0, 0);
  return true;
}

std::uint32_t Stride(png_structp png, png_infop info) {
  return static_cast<std::uint32_t>((png_get_rowbytes(png, info) + 3) / 4 * 4);
}

struct TPngReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  ~TPngReadStructs() { png_destroy_read_struct(&png, &info, &end); }
};

// The decoding proper; `made` gets the DIB. Kept apart from locals with destructors, which a
// longjmp out of libpng would skip.
bool Decode(TPngReadStructs& reader, TPngByteSource& source, TPngDib& made) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_set_read_fn(reader.png, &source, ReadFromSpan);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
  // As the toolkit's decoder reads them, so that the same files decode.
  png_set_option(reader.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  png_read_info(reader.png, reader.info);
  if (!StartDib(reader.png, reader.info, made)) return false;
  const std::uint32_t stride = Stride(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  std::uint8_t* dib = made.Dib.Data();
  // Rows go bottom-up; the padding at each row's end stays zero.
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(reader.png, dib + 40 + std::size_t{stride} * (height - 1 - y), nullptr);
  // The toolkit reads to the end too, and a fault there fails its whole picture.
  png_read_end(reader.png, reader.end);
  return true;
}

}  // namespace

TPngDib DibFromPng(std::span<const std::uint8_t> png) {
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return {};
  TPngReadStructs reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
  if (!reader.png) return {};
  reader.info = png_create_info_struct(reader.png);
  reader.end = png_create_info_struct(reader.png);
  if (!reader.info || !reader.end) return {};
  TPngByteSource source{png, 0};
  TPngDib made;
  if (!Decode(reader, source, made)) return {};
  return made;
}

struct TPngDibBuilder::TState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TPngDib made;
  std::uint32_t stride = 0;
  png_uint_32 height = 0, rows = 0;
  bool failed = false, ended = false;
};

namespace {

TPngDibBuilder::TState& StateOf(png_structp png) {
  return *static_cast<TPngDibBuilder::TState*>(png_get_progressive_ptr(png));
}

void HaveInfo(png_structp png, png_infop info) {
  TPngDibBuilder::TState& state = StateOf(png);
  if (!StartDib(png, info, state.made)) png_error(png, "left to the toolkit");
  state.stride = Stride(png, info);
  state.height = png_get_image_height(png, info);
}

void HaveRow(png_structp png, png_bytep row, png_uint_32 number, int) {
  TPngDibBuilder::TState& state = StateOf(png);
  if (!row || number >= state.height) return;
  std::memcpy(state.made.Dib.Data() + 40 + std::size_t{state.stride} * (state.height - 1 - number),
              row, png_get_rowbytes(png, state.info));
  ++state.rows;
}

void HaveEnd(png_structp png, png_infop) { StateOf(png).ended = true; }

// Kept apart from locals with destructors, which a longjmp out of libpng would skip.
void Process(TPngDibBuilder::TState& state, std::span<const std::uint8_t> piece) {
  if (setjmp(png_jmpbuf(state.png))) {
    state.failed = true;
    return;
  }
  png_process_data(state.png, state.info, const_cast<png_bytep>(piece.data()), piece.size());
}

}  // namespace

TPngDibBuilder::TPngDibBuilder() : state_(std::make_unique<TState>()) {
  TState& state = *state_;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, IgnoreWarning);
  if (state.png) state.info = png_create_info_struct(state.png);
  if (!state.png || !state.info) {
    state.failed = true;
    return;
  }
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
  png_set_option(state.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  png_set_progressive_read_fn(state.png, &state, HaveInfo, HaveRow, HaveEnd);
}

TPngDibBuilder::~TPngDibBuilder() { png_destroy_read_struct(&state_->png, &state_->info, nullptr); }

void TPngDibBuilder::Feed(std::span<const std::uint8_t> piece) {
  // What follows the end chunk is not read, as the toolkit's decoder does not read it.
  if (state_->failed || state_->ended || piece.empty()) return;
  Process(*state_, piece);
}

TPngDib TPngDibBuilder::Finish() {
  const TState& state = *state_;
  if (!state.ended || state.rows != state.height || !state.made.Dib) return {};
  return state.made;
}

void WriteDibHeader(std::uint8_t* out, std::uint32_t width, std::uint32_t height, int bits,
                    int dotsPerMeterX, int dotsPerMeterY, std::uint32_t colours) {
  PutLe32(out, 40);
  PutLe32(out + 4, width);
  PutLe32(out + 8, height);
  out[12] = 1;  // planes
  out[14] = static_cast<std::uint8_t>(bits);
  // 16: uncompressed
  PutLe32(out + 20, DibStride(width, bits) * height);
  PutLe32(out + 24, static_cast<std::uint32_t>(dotsPerMeterX > 0 ? dotsPerMeterX : 3780));
  PutLe32(out + 28, static_cast<std::uint32_t>(dotsPerMeterY > 0 ? dotsPerMeterY : 3780));
  PutLe32(out + 32, colours);
}

void SetDibResolution(THandle& dib, int dotsPerMeterX, int dotsPerMeterY) {
  if (dib.Size() < 40) return;
  PutLe32(dib.Data() + 24, static_cast<std::uint32_t>(dotsPerMeterX > 0 ? dotsPerMeterX : 3780));
  PutLe32(dib.Data() + 28, static_cast<std::uint32_t>(dotsPerMeterY > 0 ? dotsPerMeterY : 3780));
}

}  // namespace kestrix
