// A graph in a temporary machine root with the decoder filter between a
// push source and a capturing sink; the test pushes samples from its own
// thread and reads the PCM and the graph's events.
#pragma once

#include "filters/madecfilt/madec_filter.h"
#include "filters/testing/pin_harness.h"

#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <vector>

namespace madecfilt::test {

using filters::test::Bytes;
using filters::test::CaptureSink;
using filters::test::PushSource;

// An input type of Subtype carrying the 40-byte MPEG-1 wave format.
CMediaType mpegAudioType(const GUID &Subtype, int Rate, int Channels, WORD HeadLayer = ACM_MPEG_LAYER2);

// A Layer I frame at 48 kHz, 384 kbit/s (384 bytes, 8 ms), stereo, with
// only subband 0 coded: LeftAlloc and RightAlloc give each channel's
// allocation (0 silent, 15 forbidden), its codes alternate between low and high.
Bytes layer1Frame(int LeftAlloc, int RightAlloc);
inline constexpr REFERENCE_TIME kLayer1Duration = 80000;

// An MPEG-1 PES packet of stream 0xC0 around Payload with Header after its length.
Bytes pesPacket(const Bytes &Header, const Bytes &Payload);

class MadecFilterTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The filter in the graph, connected from a source of InType and to the sink.
  void connect(const CMediaType &InType);
  void pause();
  // Codes of the events the graph holds, drained.
  std::vector<LONG> events();
  // The PCM samples delivered, all samples joined.
  std::vector<int16_t> pcm();

  tavisk::kernel::test::TempRoot Root{"madecfilt-test"};
  IGraphBuilder *Graph = nullptr;
  IMediaControl *Control = nullptr;
  IMediaEventEx *Events = nullptr;
  MpegAudioDecoderFilter *Filter = nullptr;
  IBaseFilter *AsFilter = nullptr;
  PushSource *Source = nullptr;
  CaptureSink *Sink = nullptr;
  IBaseFilter *SourceFilter = nullptr, *SinkFilter = nullptr;
};

}  // namespace madecfilt::test
