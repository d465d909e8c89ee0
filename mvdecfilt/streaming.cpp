// The streaming path of CMpegVideoDecoder: input bytes into the core's
// buffer, one decode call per buffered picture, each picture converted
// straight into a delivery sample, stamped in display order and delivered.
#include <cmath>
#include <cstring>
#include <limits>

#include "mvdecfilt/decoder_filter.h"
#include "mvdecfilt/parameters.h"

namespace mvdecfilt {
namespace {

// Stamps come from outside; their sums must not wrap.
int64_t addSaturating(int64_t A, int64_t B) {
  int64_t Sum;
  if (__builtin_add_overflow(A, B, &Sum))
    return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return Sum;
}

int64_t subtractSaturating(int64_t A, int64_t B) {
  int64_t Difference;
  if (__builtin_sub_overflow(A, B, &Difference))
    return B < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return Difference;
}

// Seconds to 100 ns, truncated; out-of-range values saturate.
int64_t unitsOf(double Seconds) {
  const double Units = std::trunc(Seconds * 10000000.0);
  if (!(Units > -9.2e18))
    return std::numeric_limits<int64_t>::min();
  if (!(Units < 9.2e18))
    return std::numeric_limits<int64_t>::max();
  return int64_t(Units);
}

int64_t scaled(int64_t Time, double Rate) { return unitsOf(double(Time) / Rate / 10000000.0); }

constexpr uint32_t kAllTypesBelow = 750000;     // 75 ms late: decode everything
constexpr uint32_t kNoBPicturesUpTo = 2310000;  // 231 ms late: drop B pictures; beyond, I only
constexpr int64_t kEndRange = 10000000;         // the last second before the stop

}  // namespace

HRESULT CMpegVideoDecoder::StartStreaming() {
  Lateness = 0;
  DecodeMask = 7;
  resetDecodeState();
  return S_OK;
}

// The base stops the input and waits for the receive lock before it calls
// this, so no Receive is running any more.
HRESULT CMpegVideoDecoder::StopStreaming() { return S_OK; }

HRESULT CMpegVideoDecoder::AlterQuality(Quality Q) {
  const uint32_t Late = uint32_t(uint64_t(Q.Late));
  if (int32_t(Late) < 0) {
    // Early: decode everything.
    Lateness = 0;
    DecodeMask = 7;
    return S_OK;
  }
  Lateness = Late;
  DecodeMask = Late <= kAllTypesBelow ? 7 : Late <= kNoBPicturesUpTo ? 3 : 1;
  return S_OK;
}

HRESULT CMpegVideoDecoder::EndOfStream() {
  endBufferedStream();
  drainPictures();
  resetDecodeState();
  return CTransformFilter::EndOfStream();
}

HRESULT CMpegVideoDecoder::EndFlush() {
  {
    CAutoLock Guard(&m_csReceive);
    resetDecodeState();
  }
  return CTransformFilter::EndFlush();
}

void CMpegVideoDecoder::captureRemainingPlayTime() {
  Remaining = kUnknownRemaining;
  IPin *Upstream = m_pInput->GetConnected();
  if (!Upstream)
    return;
  IMediaPosition *Position = nullptr;
  if (SUCCEEDED(Upstream->QueryInterface(IID_IMediaPosition, reinterpret_cast<void **>(&Position)))) {
    REFTIME Current = 0, Stop = 0;
    if (SUCCEEDED(Position->get_CurrentPosition(&Current)) && SUCCEEDED(Position->get_StopTime(&Stop)))
      Remaining = subtractSaturating(unitsOf(Stop), unitsOf(Current));
    Position->Release();
    return;
  }
  // A pin that offers only IMediaSeeking tells the same in 100 ns.
  IMediaSeeking *Seeking = nullptr;
  if (SUCCEEDED(Upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&Seeking)))) {
    LONGLONG Current = 0, Stop = 0;
    if (SUCCEEDED(Seeking->GetCurrentPosition(&Current)) && SUCCEEDED(Seeking->GetStopPosition(&Stop)))
      Remaining = subtractSaturating(Stop, Current);
    Seeking->Release();
  }
}

HRESULT CMpegVideoDecoder::Receive(IMediaSample *Sample) {
  if (!Sample)
    return E_POINTER;
  if (Sample->IsDiscontinuity() == S_OK) {
    resetDecodeState();
    captureRemainingPlayTime();
  }
  mvdec::Bitstream &Buffer = Core.buffer();
  HRESULT Appended;
  if (Sample->IsSyncPoint() == S_OK) {
    // The stamp belongs to the first picture that begins in this sample.
    REFERENCE_TIME Start = 0, Stop = 0;
    if (FAILED(Sample->GetTime(&Start, &Stop)))
      Start = 0;
    const int32_t First = int32_t(Buffer.totalPictures());
    Stamps.put(Start, First);
    Appended = appendInput(Sample);
    int64_t Dropped;
    if (StampLocked && int32_t(Buffer.totalPictures()) == First)
      Stamps.take(First, Dropped);  // no picture began here
  } else {
    Appended = appendInput(Sample);
  }

  if (FAILED(Appended)) {
    resetDecodeState();
  } else {
    int Calls = 0;
    while (Buffer.pendingPictures() > 1) {
      const HRESULT Decoded = decodeAndDeliver();
      // A stream of empty pictures must not hold the thread for ever.
      if (++Calls == kMaxDecodesPerReceive)
        return 2;
      if (FAILED(Decoded)) {
        resetDecodeState();
        break;
      }
    }
  }
  Buffer.compact();
  return S_OK;
}

HRESULT CMpegVideoDecoder::appendInput(IMediaSample *Sample) {
  BYTE *Data = nullptr;
  HRESULT Result = Sample->GetPointer(&Data);
  if (FAILED(Result))
    return Result;
  const LONG Length = std::max<LONG>(0, std::min(Sample->GetActualDataLength(), Sample->GetSize()));
  const uint8_t *From = Data;
  const uint8_t *End = Data + Length;
  mvdec::Bitstream &Buffer = Core.buffer();
  if (Buffer.unread() == 0) {
    // Starting afresh: from the first start code that is not a slice, with
    // the kept sequence header in front so the decoder knows the stream.
    Buffer.reset();
    From = mvdec::Bitstream::findFirstNonSlice(Data, End);
    if (!From)
      return S_OK;
    // A sample that starts with a sequence header brings its own. A second
    // one in front would cost a decode call of its own, which the picture
    // count does not allow for: the last picture would never be decoded.
    const bool OwnHeader = End - From >= 4 && From[3] == 0xB3;
    if (!OwnHeader)
      Buffer.appendRaw(Sequence.Stored, Sequence.StoredLength);
  }
  const uint32_t Wanted = uint32_t(End - From);
  if (Wanted == 0)
    return S_OK;
  return Buffer.appendCounted(From, Wanted) < Wanted ? E_OUTOFMEMORY : S_OK;
}

HRESULT CMpegVideoDecoder::decodeAndDeliver() {
  const int64_t F = Sequence.FramePeriod;
  const int64_t L = LastStop;
  const int64_t R = Remaining;

  if (Lateness < kAllTypesBelow)
    DecodeMask = 7;
  // Near the end of the range every picture counts: decode all types in the
  // last two frames. The test needs a known stop.
  const int64_t Left = R == kUnknownRemaining ? kUnknownRemaining : subtractSaturating(R, L);
  if (Left < kEndRange) {
    if (Left >= 2 * F) {
      if (DecodeMask < 3)
        DecodeMask = 3;
    } else {
      DecodeMask = 7;
    }
  }
  // Still before time 0 (preroll after a seek): decode for the references
  // only. The next picture starts where the last one stopped; the first one
  // after a reset has no such time, so it is converted and its own stamp
  // decides below whether it is shown. This holds in the last second too, or
  // a picture decoded there without conversion would leave every later one
  // unconverted.
  if (LastStopKnown && addSaturating(L, F) < 0) {
    Desc.noOutput = 1;
    if (Left >= kEndRange)
      DecodeMask = 3;
  } else {
    Desc.noOutput = 0;
  }

  Desc.decodeMask = DecodeMask;
  {
    CAutoLock Guard(&ParamLock);
    copyParameters(Params, Desc);
  }
  // The buffer is made for the negotiated size; the core converts nothing
  // of another size into it.
  followStreamSize();
  Desc.outputWidth = Width;
  Desc.outputHeight = Height;
  Desc.outputBuffer = getOutputBuffer();
  const int32_t Decoded = Core.decode(Desc);

  HRESULT Result = S_OK;
  if (Decoded == 0) {
    const bool Skipped = Desc.skipped != 0;
    if (Skipped && F < int64_t(Lateness.load()))
      Lateness -= uint32_t(F);
    const bool Field = Desc.pictureStructure == 1 || Desc.pictureStructure == 2;
    // Back from display order to the picture's index in stream order.
    const int32_t Index = Field ? Desc.pictureCount - 2 - 2 * Desc.frameGap : Desc.pictureCount - 1 - Desc.frameGap;
    int64_t Stamp = 0;
    if (Stamps.take(Index, Stamp)) {
      StampLocked = true;
      StampBase = Stamp;
      StampOffset = 0;
    } else if (!Skipped && !StampLocked && Stamps.last(Stamp)) {
      StampBase = Stamp;
      StampOffset = 0;
    } else {
      StampOffset = addSaturating(StampOffset, Field ? F / 2 : F);
    }
    int64_t Start = addSaturating(StampBase, StampOffset);
    int64_t Stop = addSaturating(Start, F);

    // A picture decoded without conversion has nothing to show; nor has one
    // of a sequence whose size is not the buffer's.
    const bool Converted = !Desc.noOutput && Desc.width == Width && Desc.height == Height;
    if (!Skipped && Converted && OutSample && Stop > 0 && Start <= R) {
      const double Rate = m_pInput->CurrentRate();
      if (IsMpeg2 && TimeScale && Rate > 0) {
        Start = scaled(Start, Rate);
        Stop = scaled(Stop, Rate);
      }
      const BITMAPINFOHEADER *Bitmap = bitmapOf(m_pOutput->CurrentMediaType());
      if (PendingType) {
        OutSample->SetMediaType(PendingType.get());
        PendingType.reset();
      }
      OutSample->SetSyncPoint(TRUE);
      OutSample->SetActualDataLength(Bitmap ? LONG(Bitmap->biSizeImage) : 0);
      OutSample->SetTime(&Start, &Stop);
      Result = m_pOutput->Deliver(OutSample);
    }
    LastStop = Stop;
    if (!Skipped)
      LastStopKnown = true;
    if (Desc.pictureType == 0)
      StampLocked = false;  // a sequence end: the next stream brings its own stamps
  } else {
    Result = E_OUTOFMEMORY;
  }

  if (OutSample) {
    OutSample->Release();
    OutSample = nullptr;
  }
  Desc.outputBuffer = nullptr;
  return Result;
}

BYTE *CMpegVideoDecoder::getOutputBuffer() {
  REFERENCE_TIME Start = LastStop < 0 ? 0 : LastStop;
  REFERENCE_TIME Stop = addSaturating(Start, Sequence.FramePeriod);
  IMediaSample *Sample = nullptr;
  if (FAILED(m_pOutput->GetDeliveryBuffer(&Sample, &Start, &Stop, 0)) || !Sample)
    return nullptr;
  BYTE *Data = nullptr;
  if (FAILED(Sample->GetPointer(&Data)) || !Data) {
    Sample->Release();
    return nullptr;
  }
  AM_MEDIA_TYPE *Changed = nullptr;
  if (Sample->GetMediaType(&Changed) == S_OK && Changed) {
    // Downstream asks for another format. Adopt it only when the filter can
    // write it into this buffer; otherwise the sample goes back unused.
    CMediaType Type(*Changed);
    DeleteMediaType(Changed);
    const uint64_t Needs = uint64_t(outputPitchOf(Type)) * uint64_t(Height);
    if (checkOutputType(Type, picture()) != S_OK || uint64_t(std::max<LONG>(0, Sample->GetSize())) < Needs) {
      Sample->Release();
      return nullptr;
    }
    m_pOutput->SetMediaType(&Type);
  }
  // Whatever the type, the core writes pitch x height bytes.
  if (uint64_t(std::max<LONG>(0, Sample->GetSize())) < uint64_t(Desc.outputPitch) * uint64_t(Height)) {
    Sample->Release();
    return nullptr;
  }
  OutSample = Sample;
  return Data;
}

void CMpegVideoDecoder::resetDecodeState() {
  StampOffset = 0;
  LastStop = StampBase = kLongBefore;
  LastStopKnown = false;
  if (OutSample) {
    OutSample->Release();
    OutSample = nullptr;
  }
  Core.discontinuity();
  Desc.noOutput = 0;
  Desc.pictureCount = 0;
  Stamps.reset();
  StampLocked = false;
}

void CMpegVideoDecoder::endBufferedStream() {
  // Many streams stop without a sequence end code. Without one the last
  // picture has no end and the newest reference is never shown.
  static const uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};
  mvdec::Bitstream &Buffer = Core.buffer();
  if (Buffer.unread() == 0)
    return;
  if (Buffer.unread() >= 4 && std::memcmp(Buffer.end() - 4, kSequenceEnd, 4) == 0)
    return;
  Buffer.appendCounted(kSequenceEnd, sizeof kSequenceEnd);
}

void CMpegVideoDecoder::drainPictures() {
  mvdec::Bitstream &Buffer = Core.buffer();
  while (Buffer.pendingPictures() > 1) {
    const uint64_t Before = uint64_t(Buffer.consumed()) + uint64_t(Buffer.read() - Buffer.begin());
    if (decodeAndDeliver() != S_OK)
      break;
    if (uint64_t(Buffer.consumed()) + uint64_t(Buffer.read() - Buffer.begin()) == Before)
      break;
  }
}

}  // namespace mvdecfilt
