// Fuzz target for the decoder filter's Receive: elementary video from
// outside, fed as a run of samples to a filter connected between a push
// source and a sink. The first byte chooses the negotiated stream (bit 0
// MPEG-2, bits 1-2 the output format, bits 3-4 the size); the rest is split
// into samples at the marker 0xA5 0x5A, each sample's first byte giving its
// sync-point (bit 0) and discontinuity (bit 1) flags. Whatever the stream
// says of its own size, a picture delivered is exactly the image of the
// type it is delivered under; a write past a sample shows under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters/testing/pin_harness.h"
#include "mvdecfilt/decoder_filter.h"
#include "recoder/decoder/tests/stream_builder.h"

using namespace filters::test;

namespace {

struct Size {
  int Width, Height;
};
constexpr Size kSizes[] = {{16, 16}, {64, 48}, {352, 240}, {720, 480}};
const GUID *const kOutputs[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB555};

CMediaType inputType(bool Mpeg2, const Size &S) {
  mvdec::testing::StreamBuilder Header;
  Header.sequenceHeader(S.Width, S.Height);
  if (Mpeg2)
    Header.sequenceExtension(false);
  Header.align();
  CMediaType T;
  T.majortype = MEDIATYPE_Video;
  T.subtype = Mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload;
  T.formattype = Mpeg2 ? FORMAT_MPEG2Video : FORMAT_MPEGVideo;
  const size_t Offset = Mpeg2 ? offsetof(MPEG2VIDEOINFO, dwSequenceHeader) : offsetof(MPEG1VIDEOINFO, bSequenceHeader);
  BYTE *Format = T.AllocFormatBuffer(ULONG(Offset + Header.Bytes.size()));
  std::memcpy(Format + Offset, Header.Bytes.data(), Header.Bytes.size());
  reinterpret_cast<VIDEOINFOHEADER *>(Format)->AvgTimePerFrame = 400000;
  if (Mpeg2)
    reinterpret_cast<MPEG2VIDEOINFO *>(Format)->cbSequenceHeader = DWORD(Header.Bytes.size());
  else
    reinterpret_cast<MPEG1VIDEOINFO *>(Format)->cbSequenceHeader = DWORD(Header.Bytes.size());
  return T;
}

// The filter's offered output type of the subtype.
bool outputType(mvdecfilt::CMpegVideoDecoder *Filter, const GUID &Subtype, CMediaType &Type) {
  for (int Position = 0; Filter->GetMediaType(Position, &Type) == S_OK; ++Position)
    if (Type.subtype == Subtype)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > (1 << 18))
    return 0;
  const CMediaType In = inputType(Data[0] & 1, kSizes[(Data[0] >> 3) & 3]);
  HRESULT Result = S_OK;
  auto *Filter = static_cast<mvdecfilt::CMpegVideoDecoder *>(mvdecfilt::CMpegVideoDecoder::CreateInstance(nullptr, &Result));
  IBaseFilter *AsFilter = held(Filter);
  auto *Source = new PushSource(In, 1 << 18);
  IBaseFilter *SourceFilter = held(Source);
  auto *Sink = new CaptureSink;
  IBaseFilter *SinkFilter = held(Sink);
  IPin *Input = pinOf(AsFilter, PINDIR_INPUT), *Output = pinOf(AsFilter, PINDIR_OUTPUT);
  CMediaType Out;
  if (Source->pin()->Connect(Input, &In) == S_OK && outputType(Filter, *kOutputs[(Data[0] >> 1) & 3], Out) &&
      Output->Connect(Sink->pin(), &Out) == S_OK && SinkFilter->Pause() == S_OK && AsFilter->Pause() == S_OK &&
      SourceFilter->Pause() == S_OK) {
    // Every picture delivered has the size of the type it came under: the
    // connection's, or the one a legal size change in the stream
    // renegotiated, which the first picture of that size carries. (The
    // filter's own type may already be the next size, renegotiated for a
    // picture that is not delivered yet.)
    auto check = [&] {
      for (const Received &Picture : Sink->Samples)
        if (Picture.Data.size() != Picture.TypeSampleSize)
          std::abort();
      Sink->Samples.clear();
    };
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
      With.Start = With.Stop = REFERENCE_TIME(Samples) * 400000;
      Source->push(Bytes(Data + At + 1 > Data + End ? Data + End : Data + At + 1, Data + End), With);
      check();
      At = End + 2;
    }
    Input->EndOfStream();
    check();
  }
  SourceFilter->Stop();
  AsFilter->Stop();
  SinkFilter->Stop();
  Source->pin()->Disconnect();
  Input->Disconnect();
  Output->Disconnect();
  Sink->pin()->Disconnect();
  Input->Release();
  Output->Release();
  SourceFilter->Release();
  SinkFilter->Release();
  AsFilter->Release();
  return 0;
}
