/*
 * Supplies the two ends of a one-filter test chain: a source pin that offers one fixed type and a
 * sink pin that records what arrives. push takes a buffer from the connection's allocator, copies
 * the bytes and properties into it and delivers it, so the filter in between and the sink's
 * Receive run inside that call. Both pins have to be connected and their filters active before
 * push, because the buffer comes from the committed allocator. Each filter creates its pin in its
 * constructor and deletes it in its destructor.
 */
#include "filters/testing/pin_harness.h"

#include <algorithm>
#include <cstring>

namespace filters::test {

CMediaType videoType(const GUID &Subtype, LONG Width, LONG Height, WORD BitCount, bool FixedSize) {
  CMediaType Type(&MEDIATYPE_Video);
  Type.SetSubtype(&Subtype);
  Type.SetFormatType(&FORMAT_VideoInfo);
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // In units of 100 ns, so about 29.97 frames per second.
  Info->AvgTimePerFrame = 333667;
  Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info->bmiHeader.biWidth = Width;
  Info->bmiHeader.biHeight = Height;
  Info->bmiHeader.biPlanes = 1;
  Info->bmiHeader.biBitCount = BitCount;
  // The YUY2 GUID carries its FOURCC in Data1, which is what biCompression wants; any other
  // subtype is described as plain RGB.
  Info->bmiHeader.biCompression = Subtype == MEDIASUBTYPE_YUY2 ? Subtype.Data1 : BI_RGB;
  // Rows are padded to four bytes: width 3 at 24 bits is 9 bytes, rounded up to 12, and height -2
  // gives 24 in all, since a top-down height counts by its absolute value.
  Info->bmiHeader.biSizeImage = DWORD(((Width * BitCount / 8 + 3) & ~3) * std::abs(Height));
  if (FixedSize)
    Type.SetSampleSize(Info->bmiHeader.biSizeImage);
  else
    Type.SetVariableSize();
  return Type;
}

IPin *pinOf(IBaseFilter *Filter, PIN_DIRECTION Direction) {
  IEnumPins *Enum = nullptr;
  if (FAILED(Filter->EnumPins(&Enum)))
    return nullptr;
  IPin *Pin = nullptr, *Found = nullptr;
  // Next hands over a reference with each pin. A pin of the other direction is released here,
  // while the match keeps its reference for the caller; testing Found first stops the loop before
  // Pin is overwritten.
  while (!Found && Enum->Next(1, &Pin, nullptr) == S_OK) {
    PIN_DIRECTION D;
    Pin->QueryDirection(&D);
    if (D == Direction)
      Found = Pin;
    else
      Pin->Release();
  }
  Enum->Release();
  return Found;
}

// --- PushSource ------------------------------------------------------------------------

class PushSource::Pin final : public CBaseOutputPin {
public:
  Pin(PushSource *Filter, const CMediaType &Type, LONG BufferBytes, HRESULT *Result)
      : CBaseOutputPin("Push pin", Filter, &Filter->Lock, Result, "Out"), Type(Type), BufferBytes(BufferBytes) {}
  // S_FALSE counts as a refusal, so the connection is made with the very type given to the
  // constructor or not at all.
  HRESULT CheckMediaType(const CMediaType *Offered) override { return *Offered == Type ? S_OK : S_FALSE; }
  HRESULT GetMediaType(int Position, CMediaType *Out) override {
    if (Position != 0)
      return VFW_S_NO_MORE_ITEMS;
    *Out = Type;
    return S_OK;
  }
  // With one buffer in the pool, GetDeliveryBuffer waits for as long as a downstream filter still
  // holds the previous sample. The prefix asked for is kept from Request.
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override {
    ALLOCATOR_PROPERTIES Want = *Request, Got{};
    Want.cBuffers = 1;
    Want.cbBuffer = BufferBytes;
    Want.cbAlign = 1;
    return Allocator->SetProperties(&Want, &Got);
  }
  CMediaType Type;
  LONG BufferBytes;
};

PushSource::PushSource(const CMediaType &Type, LONG BufferBytes)
    : CBaseFilter("Push source", nullptr, &Lock, GUID_NULL) {
  HRESULT Result = S_OK;
  Output = new Pin(this, Type, BufferBytes, &Result);
}

PushSource::~PushSource() { delete Output; }

CBasePin *PushSource::GetPin(int Index) { return Index == 0 ? Output : nullptr; }

IPin *PushSource::pin() { return Output; }

HRESULT PushSource::push(const Bytes &Data, const Options &With) {
  IMediaSample *Sample = nullptr;
  HRESULT Result = Output->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0);
  if (FAILED(Result))
    return Result;
  BYTE *Buffer = nullptr;
  Sample->GetPointer(&Buffer);
  // Data longer than the buffer is cut: 10 bytes into a buffer of 8 deliver the first 8.
  const size_t Length = std::min(Data.size(), size_t(Sample->GetSize()));
  // An empty sample has no bytes to copy, and its vector no buffer to copy from.
  if (Length > 0)
    std::memcpy(Buffer, Data.data(), Length);
  Sample->SetActualDataLength(LONG(Length));
  // SetTime takes non-const pointers, hence the copies; null pointers leave the sample without a
  // time.
  REFERENCE_TIME Start = With.Start, Stop = With.Stop;
  Sample->SetTime(With.HasTime ? &Start : nullptr, With.HasTime ? &Stop : nullptr);
  Sample->SetSyncPoint(With.SyncPoint);
  Sample->SetDiscontinuity(With.Discontinuity);
  if (With.Carried)
    Sample->SetMediaType(const_cast<AM_MEDIA_TYPE *>(With.Carried));
  if (With.StreamId != AM_STREAM_MEDIA) {
    // The stream id can be reached only through the IMediaSample2 property block. The block is
    // read, changed in one field and written back whole, so the time and flags set above survive.
    IMediaSample2 *Sample2 = nullptr;
    Sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&Sample2));
    AM_SAMPLE2_PROPERTIES Props{};
    Sample2->GetProperties(sizeof Props, reinterpret_cast<BYTE *>(&Props));
    Props.dwStreamId = With.StreamId;
    Sample2->SetProperties(sizeof Props, reinterpret_cast<BYTE *>(&Props));
    Sample2->Release();
  }
  Result = Output->Deliver(Sample);
  Sample->Release();
  return Result;
}

// --- CaptureSink -----------------------------------------------------------------------

class CaptureSink::Pin final : public CBaseInputPin {
public:
  Pin(CaptureSink *Filter, std::function<bool(const CMediaType &)> Accept, HRESULT *Result)
      : CBaseInputPin("Capture pin", Filter, &Filter->Lock, Result, "In"), Owner(Filter), Accept(std::move(Accept)) {}
  HRESULT CheckMediaType(const CMediaType *Type) override { return !Accept || Accept(*Type) ? S_OK : S_FALSE; }
  // The base class goes first: it turns samples away while flushing or stopped and fills
  // SampleProps, which is read further down.
  STDMETHODIMP Receive(IMediaSample *Sample) override {
    HRESULT Result = CBaseInputPin::Receive(Sample);
    if (Result != S_OK)
      return Result;
    // A sample that carries a type changes the stream's type from itself
    // on, as a renderer takes it.
    AM_MEDIA_TYPE *Carried = nullptr;
    if (Sample->GetMediaType(&Carried) == S_OK && Carried) {
      CMediaType Type(*Carried);
      DeleteMediaType(Carried);
      // This updates m_mt, so it has to come before TypeSampleSize is read; later samples without
      // a type of their own then report the new size too.
      SetMediaType(&Type);
    }
    ++Owner->Count;
    if (!Owner->KeepData)
      return S_OK;
    Received R{};
    BYTE *Buffer = nullptr;
    Sample->GetPointer(&Buffer);
    R.Data.assign(Buffer, Buffer + Sample->GetActualDataLength());
    R.StreamId = SampleProps().dwStreamId;
    // A sample with a start but no stop time answers with another success code and counts as not
    // valid.
    R.TimeValid = Sample->GetTime(&R.Start, &R.Stop) == S_OK;
    R.TypeSampleSize = m_mt.GetSampleSize();
    Owner->Samples.push_back(std::move(R));
    return S_OK;
  }
  CaptureSink *Owner;
  std::function<bool(const CMediaType &)> Accept;
};

CaptureSink::CaptureSink(std::function<bool(const CMediaType &)> Accept)
    : CBaseFilter("Capture sink", nullptr, &Lock, GUID_NULL) {
  HRESULT Result = S_OK;
  Input = new Pin(this, std::move(Accept), &Result);
}

CaptureSink::~CaptureSink() { delete Input; }

CBasePin *CaptureSink::GetPin(int Index) { return Index == 0 ? Input : nullptr; }

IPin *CaptureSink::pin() { return Input; }

CMediaType CaptureSink::connectedType() { return Input->CurrentMediaType(); }

}  // namespace filters::test
