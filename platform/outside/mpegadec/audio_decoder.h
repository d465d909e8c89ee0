// The outside MPEG audio decoder stand-in: MPEG audio frames in, 16-bit PCM
// out, one output sample per frame, every frame delivered (a frame whose
// check fails comes out as silence). Frames are cut from the input whatever
// its packets' bounds; a frame takes the stamp of the input sample it
// begins in, else follows the one before it.
#pragma once

#include "codec/madec/madec_core.h"
#include "platform/dshow/base/transform.h"
#include "platform/outside/mpegadec/mpegadec.h"

#include <optional>
#include <vector>

namespace tavisk::outside::mpegadec {

class AudioDecoder final : public CTransformFilter, public IAuSel2 {
public:
  AudioDecoder(LPUNKNOWN Outer, HRESULT *Result);
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  STDMETHODIMP GetStatus(int *Status) override;
  STDMETHODIMP PutStatus(int Status) override;

  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT Transform(IMediaSample *, IMediaSample *) override { return E_UNEXPECTED; }
  HRESULT StartStreaming() override;

  HRESULT Receive(IMediaSample *Sample) override;
  HRESULT EndFlush() override;

private:
  HRESULT decodeFrames();
  void resetStream();

  CCritSec m_StatusLock;
  int Status = kBothChannels;

  // Streaming state, under m_csReceive.
  AudioDecoderState State{};
  AudioHeader Header{};
  std::vector<uint8_t> Pending;      // input not yet decoded
  size_t StampAt = 0;                // where in Pending the stamped sample's data begins
  std::optional<REFERENCE_TIME> Stamp; // the stamp waiting for the first frame from StampAt on
  REFERENCE_TIME Next = 0;           // where the next unstamped frame starts
  bool Discontinuity = true;
};

} // namespace tavisk::outside::mpegadec
