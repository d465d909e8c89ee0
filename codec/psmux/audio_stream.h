// One audio stream of the encoder: resamples the PCM it is given to the
// stream's MPEG frequency, codes 1152-sample frames of MPEG-1 Layer II with
// the outside encoder (the MMX build maenca or the plain build maencb) and
// hands the frames to the multiplexer core through its EsChannel.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/psmux/aligned_buffer.h"
#include "codec/psmux/psmux.h"
#include "codec/psmux/psmux_core.h"
#include "codec/psmux/sample_rate_converter.h"

namespace psmux {

class AudioStream {
public:
  ~AudioStream() { close(); }

  DWORD open(uint32_t CpuFeatures);
  DWORD setParameters(const PsmuxAudioParam &Param);
  DWORD makeBuffers(uint32_t LatencyMs);
  DWORD putSamples(const PsmuxAudioData &Data);
  DWORD giveBack();
  void close();

  EsChannel Channel{};
  EsConsumptionReport *Report = nullptr;

  // Longest block one put takes, in frames.
  static constexpr uint32_t MaxFrames = 96000;

private:
  DWORD encodeFrame();

  bool MmxBuild = false;
  AlignedBuffer Context;
  bool Opened = false;
  std::unique_ptr<SampleRateConverter> Converter;
  AlignedBuffer LeftBlock, RightBlock;     // 1152 16-bit samples each
  AlignedBuffer Left32, Right32;           // the plain build's 32-bit blocks
  AlignedBuffer Coded;
  uint32_t Frequency = 0;
  uint32_t BitRate = 0;
};

} // namespace psmux
