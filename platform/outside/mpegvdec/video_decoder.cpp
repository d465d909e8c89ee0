#include "platform/outside/mpegvdec/video_decoder.h"

#include "platform/dshow/mpeg_guids.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

namespace tavisk::outside::mpegvdec {

namespace {

// Room for several pictures of the largest stream the decoder takes.
constexpr size_t kInputCapacity = size_t(4) << 20;
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr int kBPicture = 3;
constexpr int kSequenceEnd = 0;
constexpr int32_t kDecodeAll = 7; // I, P and B pictures

struct OutputKind {
  const GUID *Subtype;
  int32_t Code;
  WORD Bits;
  DWORD Compression;
};
// In the order offered: packed YUV first, then bottom-up RGB.
const OutputKind kOutputs[] = {
    {&MEDIASUBTYPE_YUY2, DOC_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
    {&MEDIASUBTYPE_RGB24, DOC_RGB24, 24, BI_RGB},
    {&MEDIASUBTYPE_RGB565, DOC_RGB565, 16, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, DOC_RGB555, 16, BI_RGB},
};

const OutputKind *outputKindOf(const GUID &Subtype) {
  for (const OutputKind &K : kOutputs)
    if (*K.Subtype == Subtype)
      return &K;
  return nullptr;
}

LONG strideOf(const OutputKind &Kind, LONG Width) { return (Width * Kind.Bits / 8 + 3) & ~3; }

// The picture size and period an input type states.
bool inputGeometry(const CMediaType &Type, LONG *Width, LONG *Height, REFERENCE_TIME *Period) {
  const VIDEOINFOHEADER *Info1 = nullptr;
  if (*Type.FormatType() == FORMAT_MPEGVideo && Type.FormatLength() >= offsetof(MPEG1VIDEOINFO, bSequenceHeader))
    Info1 = &reinterpret_cast<const MPEG1VIDEOINFO *>(Type.Format())->hdr;
  if (Info1) {
    *Width = Info1->bmiHeader.biWidth;
    *Height = std::labs(Info1->bmiHeader.biHeight);
    *Period = Info1->AvgTimePerFrame;
  } else if (*Type.FormatType() == FORMAT_MPEG2Video &&
             Type.FormatLength() >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
    const VIDEOINFOHEADER2 &Info2 = reinterpret_cast<const MPEG2VIDEOINFO *>(Type.Format())->hdr;
    *Width = Info2.bmiHeader.biWidth;
    *Height = std::labs(Info2.bmiHeader.biHeight);
    *Period = Info2.AvgTimePerFrame;
  } else {
    return false;
  }
  return *Width > 0 && *Height > 0 && *Width <= 4096 && *Height <= 4096;
}

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr size_t kSizeBytes = 7; // start code and the 24 bits of width and height

// Calls Found(offset, width, height) for each sequence header that starts
// in Data[0, Starts) and whose size fields lie inside Data[0, Size).
template <class Fn> void sequenceSizes(const uint8_t *Data, size_t Size, size_t Starts, Fn Found) {
  for (size_t I = 0; I < Starts && I + kSizeBytes <= Size; ++I) {
    if (Data[I] != 0 || Data[I + 1] != 0 || Data[I + 2] != 1 || Data[I + 3] != kSequenceHeaderCode)
      continue;
    Found(I, LONG(Data[I + 4]) << 4 | Data[I + 5] >> 4, LONG(Data[I + 5] & 0x0F) << 8 | Data[I + 6]);
  }
}

} // namespace

VideoDecoder::VideoDecoder(LPUNKNOWN Outer, HRESULT *)
    : CTransformFilter("MPEG Video Decoder", Outer, CLSID_OutsideMpegVideoDecoder) {}

VideoDecoder::~VideoDecoder() = default;

CUnknown *VideoDecoder::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) VideoDecoder(Outer, Result);
}

STDMETHODIMP VideoDecoder::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IMpegProp)
    return GetInterface(static_cast<IMpegProp *>(this), Object);
  return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

STDMETHODIMP VideoDecoder::getProperty(int Id, int *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&m_PropLock);
  switch (Id) {
  case kPropDeinterlace:
    *Value = Deinterlace;
    return S_OK;
  case kPropDecoderLevel:
    *Value = DecoderLevel;
    return S_OK;
  case kPropVerticalRatio:
    *Value = VerticalRatio;
    return S_OK;
  default:
    return E_INVALIDARG;
  }
}

STDMETHODIMP VideoDecoder::putProperty(int Id, int Value) {
  CAutoLock Guard(&m_PropLock);
  switch (Id) {
  case kPropDeinterlace:
    Deinterlace = Value ? 1 : 0;
    return S_OK;
  case kPropDecoderLevel:
    DecoderLevel = Value;
    return S_OK;
  case kPropVerticalRatio:
    VerticalRatio = Value;
    return S_OK;
  default:
    return E_INVALIDARG;
  }
}

HRESULT VideoDecoder::CheckInputType(const CMediaType *In) {
  if (*In->Type() != MEDIATYPE_Video)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool Mpeg1 = *In->Subtype() == MEDIASUBTYPE_MPEG1Payload && *In->FormatType() == FORMAT_MPEGVideo;
  const bool Mpeg2 = *In->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO && *In->FormatType() == FORMAT_MPEG2Video;
  LONG W = 0, H = 0;
  REFERENCE_TIME P = 0;
  return (Mpeg1 || Mpeg2) && inputGeometry(*In, &W, &H, &P) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoDecoder::CheckTransform(const CMediaType *In, const CMediaType *Out) {
  if (FAILED(CheckInputType(In)) || *Out->Type() != MEDIATYPE_Video || !outputKindOf(*Out->Subtype()) ||
      *Out->FormatType() != FORMAT_VideoInfo || Out->FormatLength() < sizeof(VIDEOINFOHEADER))
    return VFW_E_TYPE_NOT_ACCEPTED;
  LONG W = 0, H = 0;
  REFERENCE_TIME P = 0;
  inputGeometry(*In, &W, &H, &P);
  const BITMAPINFOHEADER &Bitmap = reinterpret_cast<const VIDEOINFOHEADER *>(Out->Format())->bmiHeader;
  return Bitmap.biWidth == W && std::labs(Bitmap.biHeight) == H ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoDecoder::GetMediaType(int Position, CMediaType *Type) {
  if (!m_pInput->IsConnected())
    return E_UNEXPECTED;
  if (Position < 0)
    return E_INVALIDARG;
  if (Position >= int(std::size(kOutputs)))
    return VFW_S_NO_MORE_ITEMS;
  LONG W = 0, H = 0;
  REFERENCE_TIME P = 0;
  if (!inputGeometry(m_pInput->CurrentMediaType(), &W, &H, &P))
    return E_UNEXPECTED;
  const OutputKind &Kind = kOutputs[Position];
  *Type = CMediaType(&MEDIATYPE_Video);
  Type->SetSubtype(Kind.Subtype);
  Type->SetFormatType(&FORMAT_VideoInfo);
  auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(Type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!Info)
    return E_OUTOFMEMORY;
  Info->rcSource = Info->rcTarget = RECT{0, 0, W, H};
  Info->AvgTimePerFrame = P;
  BITMAPINFOHEADER &B = Info->bmiHeader;
  B.biSize = sizeof(BITMAPINFOHEADER);
  B.biWidth = W;
  B.biHeight = H; // RGB rows bottom-up
  B.biPlanes = 1;
  B.biBitCount = Kind.Bits;
  B.biCompression = Kind.Compression;
  B.biSizeImage = DWORD(strideOf(Kind, W) * H);
  Type->SetSampleSize(B.biSizeImage);
  Type->SetTemporalCompression(FALSE);
  return S_OK;
}

HRESULT VideoDecoder::SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) {
  if (Direction == PINDIR_INPUT)
    inputGeometry(*Type, &Width, &Height, &Period);
  return S_OK;
}

HRESULT VideoDecoder::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  const CMediaType &Out = m_pOutput->CurrentMediaType();
  const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(Out.Format());
  if (!Info)
    return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = std::max<LONG>(Want.cBuffers, 3);
  Want.cbBuffer = std::max<LONG>(Want.cbBuffer, LONG(Info->bmiHeader.biSizeImage));
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
  HRESULT Result = Allocator->SetProperties(&Want, &Got);
  if (FAILED(Result))
    return Result;
  return Got.cbBuffer >= LONG(Info->bmiHeader.biSizeImage) ? S_OK : E_FAIL;
}

HRESULT VideoDecoder::StartStreaming() {
  Wrapper = DecoderWrapper::open(kInputCapacity);
  if (!Wrapper)
    return E_OUTOFMEMORY;
  const OutputKind *Kind = outputKindOf(*m_pOutput->CurrentMediaType().Subtype());
  if (!Kind)
    return E_UNEXPECTED;
  Desc = DecodeFrameDesc{};
  Desc.outputFormat = Kind->Code;
  Desc.outputPitch = strideOf(*Kind, Width);
  Desc.decodeMask = kDecodeAll;
  resetStream();
  return S_OK;
}

HRESULT VideoDecoder::StopStreaming() {
  Wrapper.reset();
  return S_OK;
}

void VideoDecoder::resetStream() {
  if (Wrapper) {
    Wrapper->reset();
    Wrapper->discontinuity();
  }
  Window = 0xFFFFFFFF;
  Seam.clear();
  OddHeaders.clear();
  Appended = 0;
  Desc.width = Desc.height = 0;
  Parsing.clear();
  Carried.reset();
  HeldReference.reset();
  HaveLast = false;
  Discontinuity = true;
  Ended = false;
}

HRESULT VideoDecoder::Receive(IMediaSample *Sample) {
  CAutoLock Guard(&m_csReceive);
  if (!Wrapper || !m_pOutput->IsConnected())
    return S_OK;
  if (Sample->IsDiscontinuity() == S_OK && (!Parsing.empty() || HeldReference)) {
    // What came before the jump is decoded as far as it is whole; what it
    // left half is dropped with the decoder's waiting pictures.
    decodeHeld();
    resetStream();
  }
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  const LONG Length = Sample->GetActualDataLength();
  if (!Data || Length <= 0)
    return S_OK;
  REFERENCE_TIME Start = 0, Stop = 0;
  std::optional<REFERENCE_TIME> Stamp;
  if (SUCCEEDED(Sample->GetTime(&Start, &Stop)))
    Stamp = Start;
  // The sample's stamp belongs to the first picture that starts in it: the
  // first picture start code whose first byte is in the sample. One that
  // ends in its first three bytes began in the sample before and takes
  // that sample's stamp, when nothing else in it did.
  auto picture = [&] {
    Parsing.push_back(Picture{0, Stamp});
    Stamp.reset();
  };
  for (LONG I = 0; I < Length && I < 3; ++I) {
    Window = (Window << 8) | Data[I];
    if (Window == kPictureStartCode) {
      Parsing.push_back(Picture{0, Carried});
      Carried.reset();
    }
  }
  // The rest by the 01 byte of each start code, which compressed data
  // rarely holds.
  const uint8_t *End = Data + Length;
  for (const uint8_t *P = Length > 3 ? Data + 2 : End; P + 1 < End;) {
    P = static_cast<const uint8_t *>(std::memchr(P, 1, size_t(End - 1 - P)));
    if (!P)
      break;
    if (P[-1] == 0 && P[-2] == 0 && P[1] == 0)
      picture();
    ++P;
  }
  for (LONG I = std::max<LONG>(3, Length - 4); I < Length; ++I)
    Window = (Window << 8) | Data[I];
  Carried = Stamp;
  checkSequenceSizes(Data, size_t(Length));
  if (!Wrapper->append(Data, size_t(Length))) {
    // More than the buffer holds without a whole picture: not a stream the
    // decoder can take.
    NotifyEvent(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
    return VFW_E_BUFFER_OVERFLOW;
  }
  Appended += uint64_t(Length);
  return decodeHeld();
}

void VideoDecoder::checkSequenceSizes(const uint8_t *Data, size_t Length) {
  auto Check = [this](uint64_t At, LONG W, LONG H) {
    if (W != Width || H != Height)
      OddHeaders.push_back(At);
  };
  // A header cut by the end of the last sample is read across the seam.
  uint8_t Joined[2 * (kSizeBytes - 1)];
  const size_t Carried = Seam.size();
  std::copy(Seam.begin(), Seam.end(), Joined);
  const size_t Taken = std::min(Length, kSizeBytes - 1);
  std::copy(Data, Data + Taken, Joined + Carried);
  sequenceSizes(Joined, Carried + Taken, Carried,
                [&](size_t I, LONG W, LONG H) { Check(Appended - Carried + I, W, H); });
  sequenceSizes(Data, Length, Length, [&](size_t I, LONG W, LONG H) { Check(Appended + I, W, H); });
  Seam.insert(Seam.end(), Data + Length - Taken, Data + Length);
  if (Seam.size() > kSizeBytes - 1)
    Seam.erase(Seam.begin(), Seam.end() - std::ptrdiff_t(kSizeBytes - 1));
}

bool VideoDecoder::outputFits() {
  // Headers the decoder has read past no longer matter; one still ahead
  // may be read in the next step.
  const uint64_t ReadAt = Appended - Wrapper->unread();
  while (!OddHeaders.empty() && OddHeaders.front() < ReadAt)
    OddHeaders.pop_front();
  const bool SequenceFits = Desc.width == 0 || (Desc.width == Width && Desc.height == Height);
  return OddHeaders.empty() && SequenceFits;
}

std::optional<REFERENCE_TIME> VideoDecoder::outputStamp(const Picture &Parsed, bool Shown) {
  // A B picture is shown as it is parsed. A reference picture is held back
  // until the next one comes, and the one held before it is shown; the
  // first after a start or a jump has none before it and is shown at once.
  if (Parsed.Type == kBPicture)
    return Parsed.Stamp;
  if (Parsed.Type == kSequenceEnd) {
    std::optional<REFERENCE_TIME> Out = HeldReference ? HeldReference->Stamp : std::nullopt;
    HeldReference.reset();
    return Out;
  }
  if (!HeldReference) {
    if (Shown)
      return Parsed.Stamp;
    HeldReference = Parsed;
    return std::nullopt;
  }
  std::optional<REFERENCE_TIME> Out = HeldReference->Stamp;
  HeldReference = Parsed;
  return Out;
}

HRESULT VideoDecoder::decodeHeld() {
  {
    CAutoLock Guard(&m_PropLock);
    Desc.progscan = Deinterlace;
  }
  // While streaming one whole picture stays behind, so the decoder always
  // finds the start code after the picture it parses; at the end of the
  // stream the sequence end code closes the last one.
  const int32_t Keep = Ended ? 0 : 1;
  while (Wrapper->held() > Keep) {
    IMediaSample *Out = nullptr;
    HRESULT Result = m_pOutput->GetDeliveryBuffer(&Out, nullptr, nullptr, 0);
    if (FAILED(Result))
      return Result;
    BYTE *Buffer = nullptr;
    Out->GetPointer(&Buffer);
    // A sequence of another size than the connected type would not fit the
    // buffer: its pictures are decoded (the references stay whole) but not
    // converted, and nothing goes out until the size comes back.
    const bool Fits = outputFits();
    Desc.outputBuffer = Fits ? Buffer : nullptr;
    Wrapper->decode(Desc);
    Picture Parsed;
    Parsed.Type = Desc.pictureType;
    if (Parsed.Type != kSequenceEnd && !Parsing.empty()) {
      Parsed.Stamp = Parsing.front().Stamp;
      Parsing.pop_front();
    }
    const std::optional<REFERENCE_TIME> Stamp = outputStamp(Parsed, !Desc.skipped);
    if (Desc.skipped || !Fits) {
      Out->Release();
      continue;
    }
    REFERENCE_TIME Start = Stamp ? *Stamp : HaveLast ? LastStamp + Period : 0;
    REFERENCE_TIME End = Start + Period;
    LastStamp = Start;
    HaveLast = true;
    Out->SetTime(&Start, &End);
    Out->SetActualDataLength(Out->GetSize());
    Out->SetSyncPoint(TRUE);
    Out->SetDiscontinuity(Discontinuity);
    Discontinuity = false;
    Result = m_pOutput->Deliver(Out);
    Out->Release();
    if (FAILED(Result))
      return Result;
  }
  return S_OK;
}

HRESULT VideoDecoder::EndOfStream() {
  {
    CAutoLock Guard(&m_csReceive);
    // A sequence end code lets the decoder give up the picture it holds.
    if (Wrapper && !Ended && Wrapper->endStream()) {
      Ended = true;
      decodeHeld();
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT VideoDecoder::BeginFlush() { return CTransformFilter::BeginFlush(); }

HRESULT VideoDecoder::EndFlush() {
  {
    CAutoLock Guard(&m_csReceive);
    resetStream();
  }
  return CTransformFilter::EndFlush();
}

} // namespace tavisk::outside::mpegvdec
