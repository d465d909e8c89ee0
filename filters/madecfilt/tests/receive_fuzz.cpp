// Fuzz target for the decoder filter's Receive: the input is a run of
// samples, split at the marker 0xA5 0x5A, fed to a filter connected between
// a push source and a sink. The first byte chooses PES packets (bit 0) or
// bare frames; each sample's first byte its sync-point (bit 0) and
// discontinuity (bit 1) flags. Work is capped per input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/madecfilt/madec_filter.h"
#include "filters/testing/pin_harness.h"

using namespace filters::test;

static CMediaType inputType(bool Packets) {
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(Packets ? &MEDIASUBTYPE_MPEG1Packet : &MEDIASUBTYPE_MPEG1AudioPayload);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  MPEG1WAVEFORMAT Format{};
  Format.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  Format.wfx.nChannels = 2;
  Format.wfx.nSamplesPerSec = 48000;
  Format.fwHeadLayer = ACM_MPEG_LAYER2;
  Type.SetFormat(reinterpret_cast<const BYTE *>(&Format), sizeof Format);
  return Type;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1 << 16))
    return 0;
  const CMediaType Type = inputType(Data[0] & 1);
  HRESULT Result = S_OK;
  auto *Filter = static_cast<madecfilt::MpegAudioDecoderFilter *>(
      madecfilt::MpegAudioDecoderFilter::CreateInstance(nullptr, &Result));
  IBaseFilter *AsFilter = held(Filter);
  auto *Source = new PushSource(Type, 1 << 16);
  IBaseFilter *SourceFilter = held(Source);
  auto *Sink = new CaptureSink;
  IBaseFilter *SinkFilter = held(Sink);
  IPin *In = pinOf(AsFilter, PINDIR_INPUT), *Out = pinOf(AsFilter, PINDIR_OUTPUT);
  if (Source->pin()->Connect(In, &Type) == S_OK && Out->Connect(Sink->pin(), nullptr) == S_OK &&
      SinkFilter->Pause() == S_OK && AsFilter->Pause() == S_OK && SourceFilter->Pause() == S_OK) {
    size_t At = 1;
    for (int Samples = 0; At < Size && Samples < 64; ++Samples) {
      size_t End = At;
      while (End + 1 < Size && !(Data[End] == 0xA5 && Data[End + 1] == 0x5A))
        ++End;
      if (End + 1 >= Size)
        End = Size;
      const uint8_t Flags = Data[At];
      PushSource::Options With;
      With.SyncPoint = Flags & 1;
      With.Discontinuity = Flags & 2;
      Source->push(Bytes(Data + At + 1 > Data + End ? Data + End : Data + At + 1, Data + End), With);
      Sink->Samples.clear();
      At = End + 2;
    }
    In->EndOfStream();
  }
  SourceFilter->Stop();
  AsFilter->Stop();
  SinkFilter->Stop();
  Source->pin()->Disconnect();
  In->Disconnect();
  Out->Disconnect();
  Sink->pin()->Disconnect();
  In->Release();
  Out->Release();
  SourceFilter->Release();
  SinkFilter->Release();
  AsFilter->Release();
  return 0;
}
