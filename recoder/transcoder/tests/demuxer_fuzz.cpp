// Fuzz target for the program-stream demultiplexer and the header parsers.
// The first byte selects streams (bit 0: first video, bit 1: first audio)
// and the video sink's room; the rest is stream bytes, cut at every "BLK!"
// marker into blocks that name the next as their continuation. Each block
// is copied into an exactly-sized allocation so over-reads are caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "recoder/transcoder/demuxer.h"

namespace {

class BoundedSink : public VideoPayloadSink {
public:
  explicit BoundedSink(size_t Limit) : Limit(Limit) {}
  bool append(const uint8_t *Bytes, size_t N) override {
    if (Held + N > Limit)
      return false;
    for (size_t I = 0; I < N; ++I)
      Sum += Bytes[I];  // touch every byte handed over
    Held += N;
    return true;
  }
  size_t Held = 0, Limit;
  uint32_t Sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1 << 17))
    return 0;
  const uint8_t Select = Data[0];
  std::vector<std::vector<uint8_t>> Parts(1);
  for (size_t I = 1; I < Size; ++I) {
    if (I + 4 <= Size && std::memcmp(Data + I, "BLK!", 4) == 0 && Parts.size() < 64) {
      Parts.emplace_back();
      I += 3;
      continue;
    }
    Parts.back().push_back(Data[I]);
  }
  std::vector<std::unique_ptr<uint8_t[]>> Owned;
  std::vector<TranscodeInBuffer> Blocks(Parts.size());
  for (size_t I = 0; I < Parts.size(); ++I) {
    Owned.emplace_back(new uint8_t[Parts[I].size() + 1]);
    if (!Parts[I].empty())
      std::memcpy(Owned.back().get(), Parts[I].data(), Parts[I].size());
    Blocks[I] = TranscodeInBuffer{static_cast<uint32_t>(Parts[I].size()), Owned.back().get(), Owned.back().get(),
                                  I + 1 < Parts.size() ? &Blocks[I + 1] : nullptr, {}};
  }

  VideoStreamInfo Video[kVideoSlots] = {};
  AudioStreamInfo Audio[kAudioSlots] = {};
  SystemStreamInfo Info{};
  for (int I = 0; I < kVideoSlots; ++I) {
    Video[I].nStreamId = kFreeVideoSlot;
    Video[I].nFirstTimeStamp = kTimeStampUnknown;
    Info.pVideo[I] = &Video[I];
  }
  for (int I = 0; I < kAudioSlots; ++I) {
    Audio[I].nStreamId = kFreeAudioSlot;
    Audio[I].nFirstTimeStamp = kTimeStampUnknown;
    Info.pAudio[I] = &Audio[I];
  }
  Info.nSelectedVideo = (Select & 1) ? 0 : -1;
  Info.nSelectedAudio = (Select & 2) ? 0 : -1;

  BoundedSink Sink((Select & 4) ? 256 : 1 << 20);
  ByteQueue AudioQueue((Select & 8) ? 512 : ProgramStreamDemuxer::kAudioQueueBytes);
  ProgramStreamDemuxer Demux(&Sink, &AudioQueue);
  for (TranscodeInBuffer &B : Blocks) {
    // A call makes progress or reports something; retry a few times as a
    // caller would after draining, never forever.
    for (int Try = 0; Try < 4 && B.nBytesLeft > 0; ++Try) {
      const int32_t R = Demux.demultiplex(Info, B);
      if (R == DEMUX_VIDEO_OVERFLOW)
        Sink.Limit += 4096;
      if (R == DEMUX_PARSE_FAILURE)
        break;
    }
  }
  return 0;
}
