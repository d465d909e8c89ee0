// Index pictures for movies that bring none along: the first intra picture
// of a block of MPEG-1 or MPEG-2 program stream, decoded by the outside
// decoder library as 24-bit colour (B, G, R; rows bottom-up) and shrunk to
// the thumbnail size. The library explorer and the converter share it.
//
// Each DecodePicture starts from a cleared picture and a reset decoder, so
// a block that yields no picture leaves the picture black, whatever came
// before. A stream announcing a picture larger than the picture buffer is
// not decoded; the decoder is also told the one size it may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "shelfview/thumbdec/picture_decoder.h"

namespace shelfview {

// The length of an MPEG-1 system packet header (start code, length, stuffing,
// buffer size and time stamps) at Packet, or 0 when it is malformed or the
// packet runs past the Left bytes held.
int MpegPacketHeaderLength(const uint8_t *Packet, size_t Left);

class CMpegThumbnail {
public:
  // One picture of up to 720 x 576 at 3 bytes a pixel.
  static constexpr size_t kOutputBytes = 1280000;
  // The decoder's stream buffer.
  static constexpr size_t kStreamBytes = 262144;
  // Where a pack start code must begin to count.
  static constexpr int kPackSearchBytes = 4096;
  // DecodePicture's failures.
  static constexpr int kUnknownPack = -2;
  static constexpr int kDecoderFailed = -8;

  explicit CMpegThumbnail(const char *LibraryName = CPictureDecoder::kLibraryName);
  virtual ~CMpegThumbnail();
  CMpegThumbnail(const CMpegThumbnail &) = delete;
  CMpegThumbnail &operator=(const CMpegThumbnail &) = delete;

  // Decodes the first intra picture of the program-stream block into the
  // picture buffer. Returns the position in the block where it stopped (the
  // block's length when no pack header begins in its first 4,096 bytes),
  // kUnknownPack for a pack header of neither MPEG-1 nor MPEG-2, or
  // kDecoderFailed when the library failed or is missing.
  int DecodePicture(const uint8_t *Block, int Length);

  // Nearest-neighbour copy of the picture into Destination, Width x Height
  // pixels of 3 bytes, rows in the picture buffer's order. 0 stands for the
  // picture's own width or height; nothing is written when the height is
  // still 0. Returns true.
  bool ScaleTo(uint8_t *Destination, int Width, int Height) const;

  int pictureWidth() const { return Desc->width; }
  int pictureHeight() const { return Desc->height; }
  const uint8_t *outputBuffer() const { return Output.get(); }
  // True once a decode was attempted for the last block.
  bool decoded() const { return Decoded != 0; }
  bool decoderAvailable() const { return Decoder->available(); }

private:
  // Decodes what was fed; Position is returned when it went well.
  int decodeFed(int Position);

  std::unique_ptr<DecodeFrameDesc> Desc;
  std::unique_ptr<uint8_t[]> Output;
  std::unique_ptr<CPictureDecoder> Decoder;
  int32_t Decoded = 0;
};

} // namespace shelfview
