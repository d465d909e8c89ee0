// libFuzzer entry point for what the import reads of a movie before it
// takes it: the pack and packet walk of the movie check, the MPEG-1 packet
// header length and the byte rate of the first pack.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shelfview/lib/tape_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // In an allocation of its own, so that a read past it is caught.
  const std::vector<uint8_t> Bytes(Data, Data + Size);
  shelfview::CTapeApi::CheckMovieBytes(Bytes.data(), Bytes.size());
  shelfview::CTapeApi::MpegByteRate(Bytes.data(), Bytes.size());
  for (size_t At = 0; At + 4 <= Bytes.size(); ++At)
    if (Bytes[At] == 0 && Bytes[At + 1] == 0 && Bytes[At + 2] == 1)
      shelfview::CTapeApi::MpegPacketHeaderLength(Bytes.data() + At, Bytes.size() - At);
  return 0;
}
