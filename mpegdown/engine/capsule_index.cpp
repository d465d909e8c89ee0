#include "mpegdown/engine/capsule_index.h"

#include <cstring>
#include <limits>

namespace mpegdown {

namespace {

void put32(uint8_t *At, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    At[I] = uint8_t(V >> (8 * I));
}

void put16(uint8_t *At, uint16_t V) {
  At[0] = uint8_t(V);
  At[1] = uint8_t(V >> 8);
}

uint64_t get64(const uint8_t *At) {
  uint64_t V = 0;
  for (int I = 7; I >= 0; --I)
    V = V << 8 | At[I];
  return V;
}

// The output's own start-up delay in bytes (half a second of its stream):
// source positions land this much later in the output than they would at
// the same time, so they are moved back by it.
constexpr uint64_t kOutputLead = 85988;

} // namespace

void PatchHeader(IndexHeader &Header, uint32_t RecordCount, bool Pal) {
  uint8_t *H = Header.data();
  put32(H + 16, RecordCount);
  put32(H + 20, RecordCount);
  put32(H + 28, RecordCount);
  H[40] = 2; // the MPEG-1 quality
  put32(H + 44, 0);
  put16(H + 48, 352);
  put16(H + 50, Pal ? 288 : 240);
  put32(H + 52, 1411000);
  put32(H + 56, 1151929);
  put32(H + 60, kOutputAudioBitRate);
  H[64] = 0;
  H[65] = 2;
}

IndexRecord MakeRecord(uint32_t Number, uint8_t AudioKind, uint64_t Position,
                       const uint8_t (&Picture)[kThumbnailPixelBytes]) {
  IndexRecord R{};
  put32(R.data(), Number);
  R[6] = AudioKind;
  put32(R.data() + 8, uint32_t(Position));
  put32(R.data() + 12, uint32_t(Position >> 32));
  put32(R.data() + 16, Number);
  for (size_t I = 0; I < kThumbnailPackedBytes; ++I)
    R[20 + I] = uint8_t((Picture[2 * I] & 0xF0) | (Picture[2 * I + 1] >> 4));
  return R;
}

uint64_t ConvertSourcePosition(uint64_t SourcePosition, int32_t SourceBytesPerSecond) {
  if (SourceBytesPerSecond <= 0)
    return SourcePosition;
  // Positions of a real capsule stay far below 2^64 / 174300 (about 100 TB);
  // a damaged record saturates instead of wrapping to a small position.
  const uint64_t Limit = std::numeric_limits<uint64_t>::max() / kOutputBytesPerSecond;
  const uint64_t Scaled = SourcePosition > Limit ? std::numeric_limits<uint64_t>::max() / uint64_t(SourceBytesPerSecond)
                                                 : SourcePosition * kOutputBytesPerSecond / uint64_t(SourceBytesPerSecond);
  return Scaled > kOutputLead ? Scaled - kOutputLead : Scaled;
}

SourceIndexReader::SourceIndexReader(ReadIndex Read, int32_t SourceBytesPerSecond)
    : Read(std::move(Read)), Rate(SourceBytesPerSecond) {}

bool SourceIndexReader::readRecord(uint64_t &Position, uint8_t &Kind) {
  if (Read(Buffer.data(), Buffer.size()) != Buffer.size())
    return false;
  Position = get64(Buffer.data() + 8);
  Kind = Buffer[6];
  return true;
}

void SourceIndexReader::start() {
  uint64_t Position = 0;
  uint8_t Kind = 1;
  PendingKind = readRecord(Position, Kind) ? Kind : 1;
  PendingPosition = 0;
}

uint8_t SourceIndexReader::kindForScene(uint64_t SceneStart, bool Recording) {
  if (PendingPosition > SceneStart)
    return NextKind;
  NextKind = PendingKind;
  uint64_t Position = 0;
  uint8_t Kind = 1;
  while (readRecord(Position, Kind)) {
    if (Recording) {
      const uint64_t At = ConvertSourcePosition(Position, Rate);
      if (At > SceneStart) {
        PendingPosition = At;
        PendingKind = Kind;
        return NextKind;
      }
      NextKind = Kind;
      continue;
    }
    if (Kind == PendingKind)
      continue;
    PendingPosition = ConvertSourcePosition(Position, Rate);
    PendingKind = Kind;
    return NextKind;
  }
  // No more records: while the source grows, later scenes ask again.
  if (!Recording)
    PendingPosition = std::numeric_limits<uint64_t>::max();
  return NextKind;
}

} // namespace mpegdown
