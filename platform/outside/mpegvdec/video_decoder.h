// The outside MPEG video decoder stand-in: MPEG-1 and MPEG-2 video in,
// YUY2 or bottom-up RGB out, decoded by the suite's reference decoder.
// Input samples are gathered until a picture is whole (the next start code
// has arrived); each decoded picture goes out in display order with the
// stamp its input carried, or the one before it plus a frame period.
#pragma once

#include "platform/dshow/base/transform.h"
#include "platform/outside/mpegvdec/mpegvdec.h"
#include "recoder/decoder/decoder_wrapper.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tavisk::outside::mpegvdec {

class VideoDecoder final : public CTransformFilter, public IMpegProp {
public:
  VideoDecoder(LPUNKNOWN Outer, HRESULT *Result);
  ~VideoDecoder() override;
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP getProperty(int Id, int *Value) override;
  STDMETHODIMP putProperty(int Id, int Value) override;

  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) override;
  HRESULT Transform(IMediaSample *, IMediaSample *) override { return E_UNEXPECTED; }
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;

  HRESULT Receive(IMediaSample *Sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

private:
  struct Picture {
    int Type = 0;
    std::optional<REFERENCE_TIME> Stamp;
  };
  // Decodes every whole picture held; at the end also the last ones.
  HRESULT decodeHeld();
  // The stamp of the picture that comes out of a step that parsed Parsed
  // (Shown: the step output a picture).
  std::optional<REFERENCE_TIME> outputStamp(const Picture &Parsed, bool Shown);
  void resetStream();
  // Notes each sequence header in the input whose size is not the
  // connected one.
  void checkSequenceSizes(const uint8_t *Data, size_t Length);
  // Whether the next step's picture is of the connected size, so the
  // decoder may write it into an output buffer.
  bool outputFits();

  CCritSec m_PropLock;
  int Deinterlace = 1;
  int DecoderLevel = 0;
  int VerticalRatio = 0;

  // Streaming state, under m_csReceive.
  std::unique_ptr<DecoderWrapper> Wrapper;
  DecodeFrameDesc Desc{};
  uint32_t Window = 0xFFFFFFFF;     // the last four input bytes, for start codes across samples
  std::deque<Picture> Parsing;      // pictures whose start code arrived, in decode order
  // The last sample's stamp when no picture start code ended in it: it
  // belongs to a start code that began at its end.
  std::optional<REFERENCE_TIME> Carried;
  std::optional<Picture> HeldReference; // the reference picture the decoder holds back
  REFERENCE_TIME LastStamp = 0;
  bool HaveLast = false;
  bool Discontinuity = true;
  bool Ended = false;
  std::vector<uint8_t> Seam;        // the last input bytes, for a header cut between samples
  std::deque<uint64_t> OddHeaders;  // offsets of sequence headers of another size, not yet read
  uint64_t Appended = 0;            // input bytes handed to the decoder since the stream began

  // The connected types.
  LONG Width = 0, Height = 0;
  REFERENCE_TIME Period = 333667;
};

} // namespace tavisk::outside::mpegvdec
