// The index a converted capsule carries: the source's header with the new
// stream's figures, then one record per scene with its output position, the
// audio kind in force there and an 80x60 thumbnail; and the reading of the
// source's own records, from which the audio kinds are carried over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace mpegdown {

constexpr size_t kIndexHeaderBytes = 328;
constexpr size_t kIndexRecordBytes = 7220;
constexpr size_t kThumbnailWidth = 80;
constexpr size_t kThumbnailHeight = 60;
constexpr size_t kThumbnailPixelBytes = kThumbnailWidth * kThumbnailHeight * 3; // 24-bit picture
constexpr size_t kThumbnailPackedBytes = kThumbnailPixelBytes / 2;               // two 4-bit parts a byte
// The MPEG-1 stream's rate in bytes a second, which turns its size into time.
constexpr uint64_t kOutputBytesPerSecond = 174300;
// The output's audio rate written into the header, bits a second.
constexpr uint32_t kOutputAudioBitRate = 224000;

using IndexHeader = std::array<uint8_t, kIndexHeaderBytes>;
using IndexRecord = std::array<uint8_t, kIndexRecordBytes>;

// The source header with the converted stream's fields.
void PatchHeader(IndexHeader &Header, uint32_t RecordCount, bool Pal);

// One record: its number, the audio kind, the scene's output position and
// the thumbnail made from an 80x60 24-bit picture (high nibbles of each two
// consecutive picture bytes).
IndexRecord MakeRecord(uint32_t Number, uint8_t AudioKind, uint64_t Position,
                       const uint8_t (&Picture)[kThumbnailPixelBytes]);

// A source position in the output's terms: scaled from the source's rate to
// the output's and moved back by the output's start-up delay. Rate 0 or
// below (unknown) keeps the position unconverted.
uint64_t ConvertSourcePosition(uint64_t SourcePosition, int32_t SourceBytesPerSecond);

// Walks the source's index records in order and tells which audio kind each
// scene of the output gets.
class SourceIndexReader {
public:
  // Reads up to Length bytes of the source index at its position; returns
  // the count read (0 at the end or on failure).
  using ReadIndex = std::function<size_t(uint8_t *Buffer, size_t Length)>;

  SourceIndexReader(ReadIndex Read, int32_t SourceBytesPerSecond);

  // The first record's audio kind becomes the pending kind (1 without one).
  void start();
  // The audio kind of the scene that begins at SceneStart (an output
  // position); Recording says whether the source still grows, in which
  // case an exhausted index may gain records later.
  uint8_t kindForScene(uint64_t SceneStart, bool Recording);
  uint8_t nextKind() const { return NextKind; }

private:
  bool readRecord(uint64_t &Position, uint8_t &Kind);

  ReadIndex Read;
  int32_t Rate;
  uint64_t PendingPosition = 0;
  uint8_t PendingKind = 1;
  uint8_t NextKind = 1;
  IndexRecord Buffer{};
};

} // namespace mpegdown
