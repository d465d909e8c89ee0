/*
 * Works out an upload's playing time by reopening the tape, reading its first bytes, taking a byte
 * rate from the pack header there and dividing the movie bytes by it. A 0 from any step passes
 * through as length 0.
 */
#include "tvserver/transfer/upload_length.h"

#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <vector>

namespace tvserver {

uint64_t packByteRate(std::span<const uint8_t> Start) {
  if (Start.size() < PackProbeBytes)
    return 0;
  if (Start[0] != 0x00 || Start[1] != 0x00 || Start[2] != 0x01 || Start[3] != 0xBA)
    return 0;
  switch (Start[4] >> 6) {
  case 0: // '0010' marker: an MPEG-1 pack
    return 174300;
  case 1: { // '01' marker: an MPEG-2 pack; program_mux_rate counts 50 bytes/s
    // The 22-bit rate spans three bytes, without the last one's low two bits: 01 89 C3 gives 16384
    // + 8768 + 48 = 25200, or 1260000 bytes per second.
    uint32_t MuxRate = uint32_t(Start[10]) << 14 | uint32_t(Start[11]) << 6 | uint32_t(Start[12]) >> 2;
    return uint64_t(MuxRate) * 50;
  }
  default:
    return 0;
  }
}

uint32_t recordingSeconds(std::span<const uint8_t> Start, uint64_t MovieBytes) {
  uint64_t Rate = packByteRate(Start);
  if (Rate == 0)
    return 0;
  return uint32_t(std::min<uint64_t>(MovieBytes / Rate, UINT32_MAX));
}

uint32_t uploadLengthMs(HWND Window, uint32_t TapeID, uint64_t MovieBytes) {
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Window, &Tape, TapeID, 0) != 0)
    return 0;
  std::vector<uint8_t> Start(PackProbeBytes);
  ULONGLONG Read = 0;
  KavoReadMovieData(Window, Start.data(), DWORD(Start.size()), 0, &Read, Tape);
  KavoCloseTape(Window, Tape);
  // Drops the unread zero filling, so a movie shorter than PackProbeBytes gets length 0.
  Start.resize(std::min<size_t>(Read, Start.size()));
  // Milliseconds fill 32 bits after about 49 days.
  return uint32_t(std::min<uint64_t>(uint64_t(recordingSeconds(Start, MovieBytes)) * 1000, UINT32_MAX));
}

} // namespace tvserver
