// What the explorer reads of a movie file before it imports it: whether it
// is a program stream of a picture size the suite records, and its byte
// rate for a length estimate. Every offset and length taken from the stream
// is checked against the bytes actually held.
#include "shelfview/lib/tape_api.h"

#include "platform/kernel/kernel.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include <algorithm>
#include <array>
#include <vector>

namespace shelfview {

namespace {

constexpr size_t ReadSize = 64 * 1024;
// The first pack header must start within this many bytes of the data read; CheckMovieFile refuses
// a file whose pack comes later.
constexpr size_t PackSearch = 4096;
constexpr size_t RateBytes = 2048;
constexpr int64_t Mpeg1ByteRate = 174300;

// Left is tested first, so a pointer near the end of the buffer is never read past it.
bool startCode(const uint8_t *P, size_t Left, uint8_t Id) {
  return Left >= 4 && P[0] == 0 && P[1] == 0 && P[2] == 1 && P[3] == Id;
}

// Picture sizes the suite records.
bool recordableSize(unsigned Width, unsigned Height) {
  constexpr std::array<std::pair<unsigned, unsigned>, 7> Sizes = {
      {{720, 480}, {720, 576}, {352, 240}, {352, 288}, {352, 480}, {352, 576}, {480, 480}}};
  for (const auto &[W, H] : Sizes)
    if (W == Width && H == Height)
      return true;
  return false;
}

} // namespace

int CTapeApi::MpegPacketHeaderLength(const uint8_t *Packet, size_t Left) {
  // The namespace qualifier is needed: without it the name would find this member again and
  // recurse.
  return shelfview::MpegPacketHeaderLength(Packet, Left);
}

// Bytes must begin exactly at a pack header. The rate uses bytes up to index 12, hence the minimum
// of 13; shorter, null or other input gives -1.
int64_t CTapeApi::MpegByteRate(const uint8_t *Bytes, size_t Size) {
  if (!Bytes || Size < 13 || !startCode(Bytes, Size, 0xBA))
    return -1;
  switch (Bytes[4] >> 6) {
  case 0:
    return Mpeg1ByteRate;
  case 1: {
    // The rate is a 22-bit number in units of 50 bytes per second. Bytes 01 89 C3 give 16384 +
    // 8768 + 48 = 25200, so 1260000 bytes per second.
    const int64_t MuxRate = (int64_t(Bytes[10]) << 14) | (int64_t(Bytes[11]) << 6) | (Bytes[12] >> 2);
    return MuxRate * 50;
  }
  default:
    return -1;
  }
}

// Reads one block from the handle's current position and does not rewind it. The first sequence
// header in a video packet decides the answer; if the block ends before one is found, the file is
// refused.
bool CTapeApi::CheckMovieFile(HANDLE File) {
  std::vector<uint8_t> Data(ReadSize);
  DWORD Got = 0;
  if (!ReadFile(File, Data.data(), DWORD(Data.size()), &Got, nullptr))
    return false;
  Data.resize(Got);
  const size_t Size = Data.size();
  const uint8_t *Bytes = Data.data();

  size_t Pack = 0;
  const size_t Search = std::min(Size, PackSearch);
  while (Pack < Search && !startCode(Bytes + Pack, Size - Pack, 0xBA))
    ++Pack;
  if (Pack >= Search || Pack + 4 >= Size)
    return false;
  const unsigned Kind = Bytes[Pack + 4] >> 6;
  if (Kind > 1)
    return false;
  const bool Mpeg2 = Kind == 1;

  unsigned Width = 0, Height = 0, Aspect = 0;
  size_t At = Pack;
  for (;;) {
    // Six bytes cover the start code and the packet length. At grows in every round, so this test
    // ends the walk.
    if (At + 6 > Size)
      return false;
    const uint8_t *P = Bytes + At;
    // Ids below 0xBC, such as the pack header, are passed byte by byte until the next packet start
    // is met.
    if (!(P[0] == 0 && P[1] == 0 && P[2] == 1 && P[3] >= 0xBC)) {
      ++At;
      continue;
    }
    const size_t Length = (size_t(P[4]) << 8) | P[5];
    if (P[3] >= 0xE0 && P[3] <= 0xEF) {
      size_t Header = 0;
      if (Mpeg2)
        Header = At + 8 < Size ? 9 + size_t(P[8]) : Size;
      else
        Header = size_t(MpegPacketHeaderLength(P, Size - At));
      // The payload as the packet states it, cut to what was read.
      const size_t PayloadEnd = std::min(Size, At + 6 + Length);
      // Eight bytes are the start code and the four bytes read through Q.
      for (size_t S = At + Header; Header != 0 && S + 8 <= PayloadEnd; ++S) {
        if (!startCode(Bytes + S, PayloadEnd - S, 0xB3))
          continue;
        const uint8_t *Q = Bytes + S + 4;
        // Width and height are 12 bits each and share the middle byte: 2D 01 E0 gives 0x2D0 = 720
        // and 0x1E0 = 480.
        Width = (unsigned(Q[0]) << 4) | (Q[1] >> 4);
        Height = (unsigned(Q[1] & 0x0F) << 8) | Q[2];
        Aspect = Q[3] >> 4;
        break;
      }
      if (Width || Height || Aspect)
        break;
    }
    // The stated length excludes the six bytes before it. A packet running past the block puts At
    // beyond Size, and the next round returns false.
    At += Length + 6;
  }
  return Aspect != 1 && recordableSize(Width, Height);
}

DWORD CTapeApi::EstimateLengthSeconds(DWORD TapeID, uint64_t MovieSize) {
  TapeInfo *Tape = nullptr;
  if (Db.OpenTape(m_hWnd, &Tape, TapeID, 0) != 0 || !Tape)
    return 0;
  std::array<uint8_t, RateBytes> First{};
  ULONGLONG Read = 0;
  Db.ReadMovieData(m_hWnd, First.data(), DWORD(First.size()), &Read, Tape);
  // Closed before the byte count is judged, so a short read does not leave the capsule open.
  Db.CloseTape(m_hWnd, Tape);
  if (Read != First.size())
    return 0;
  const int64_t Rate = MpegByteRate(First.data(), First.size());
  // The division rounds down: 3780000000 bytes at 1260000 per second give 3000 seconds. Zero
  // stands for no estimate.
  return Rate > 0 ? DWORD(MovieSize / uint64_t(Rate)) : 0;
}

} // namespace shelfview
