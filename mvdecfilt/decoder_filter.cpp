// CMpegVideoDecoder: construction, the interfaces it answers, negotiation
// and the parameter interface. The streaming path is streaming.cpp.
#include "mvdecfilt/decoder_filter.h"

#include <new>

#include "mvdecfilt/parameters.h"
#include "platform/kernel/kernel.h"
#include "recoder/decoder/cpu_features.h"

namespace mvdecfilt {
namespace {

// The sequence header bytes of an MPEG video format block, bounded by the
// block. The layout follows the format type.
bool sequenceHeaderOf(const CMediaType &Type, const uint8_t *&Header, size_t &Length) {
  const BYTE *Format = Type.pbFormat;
  const size_t Size = Format ? Type.cbFormat : 0;
  size_t Offset, Stated;
  if (Type.formattype == FORMAT_MPEGVideo) {
    Offset = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    if (Size < Offset)
      return false;
    Stated = reinterpret_cast<const MPEG1VIDEOINFO *>(Format)->cbSequenceHeader;
  } else if (Type.formattype == FORMAT_MPEG2Video) {
    Offset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    if (Size < Offset)
      return false;
    Stated = reinterpret_cast<const MPEG2VIDEOINFO *>(Format)->cbSequenceHeader;
  } else {
    return false;
  }
  Header = Format + Offset;
  // The stated length may claim more than the block holds.
  Length = std::min(Stated, Size - Offset);
  return true;
}

constexpr uint32_t kBufferGranule = 65536;

}  // namespace

CUnknown *CMpegVideoDecoder::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  auto *Filter = new (std::nothrow) CMpegVideoDecoder(Outer);
  if (!Filter && Result)
    *Result = E_OUTOFMEMORY;
  return Filter;
}

CMpegVideoDecoder::CMpegVideoDecoder(LPUNKNOWN Outer)
    : CTransformFilter("MPEG Video codec filter", Outer, CLSID_MpegVideoDecoder) {
  // The pins exist from the start, so negotiation never meets a missing one.
  CTransformFilter::GetPin(0);
  MmxPresent = Core.mmx() ? 1 : 0;
  setDefaultParameters(Params);
  readRegistryParameters(Params);
  copyParameters(Params, Desc);
  Desc.noOutput = 0;
  Desc.decodeMask = 7;
  // The user's profile, as the system's own decoders read it.
  GreyScale = GetPrivateProfileInt("Quartz", "GreyScale", 0, "win.ini") != 0;
}

CMpegVideoDecoder::~CMpegVideoDecoder() {
  if (OutSample)
    OutSample->Release();
}

STDMETHODIMP CMpegVideoDecoder::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  if (Iid == IID_IMpegProp)
    return GetInterface(static_cast<IMpegProp *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  if (Iid == IID_IDecoderTimeScale)
    return GetInterface(static_cast<IDecoderTimeScale *>(this), Object);
  return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

PictureFormat CMpegVideoDecoder::picture() const {
  return PictureFormat{Width, Height, Sequence.FramePeriod, GreyScale};
}

HRESULT CMpegVideoDecoder::CheckInputType(const CMediaType *In) {
  if (!In)
    return E_POINTER;
  const bool RawStream = In->majortype == MEDIATYPE_Stream &&
                         (In->subtype == MEDIASUBTYPE_MPEG2_VIDEO || In->subtype == MEDIASUBTYPE_MPEG1Video);
  if (RawStream && In->cbFormat == 0)
    return S_OK;  // nothing to learn: keep what is known
  if (!RawStream) {
    if (In->formattype != FORMAT_MPEGVideo && In->formattype != FORMAT_MPEG2Video)
      return E_INVALIDARG;
    if (In->majortype != MEDIATYPE_Video)
      return E_INVALIDARG;
    if (!MmxPresent)
      return E_INVALIDARG;  // the decoder core cannot run here
    if (In->subtype != MEDIASUBTYPE_MPEG1Payload && In->subtype != MEDIASUBTYPE_MPEG2_VIDEO)
      return E_INVALIDARG;
  }
  if (In->subtype == MEDIASUBTYPE_MPEG1Payload || In->subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
    IsMpeg2 = In->subtype == MEDIASUBTYPE_MPEG2_VIDEO;
    const uint8_t *Header = nullptr;
    size_t Length = 0;
    if (!sequenceHeaderOf(*In, Header, Length))
      return E_INVALIDARG;
    bool Mpeg2 = false;
    if (!parseSequenceHeader(Header, Length, Sequence, Mpeg2))
      return E_INVALIDARG;
    IsMpeg2 = Mpeg2;
  }

  // A type accepted while streaming must not pull the buffer from under a
  // running Receive.
  CAutoLock Guard(&m_csReceive);
  const uint64_t Size = (uint64_t(Sequence.InputBufferSize) + kBufferGranule - 1) / kBufferGranule * kBufferGranule;
  Core.buffer().allocate(uint32_t(Size));
  Width = Sequence.HorizontalSize;
  Height = Sequence.VerticalSize;
  return S_OK;
}

HRESULT CMpegVideoDecoder::GetMediaType(int Position, CMediaType *Type) {
  if (!Type)
    return E_POINTER;
  return offeredOutputType(Position, m_pInput->CurrentMediaType(), picture(), Type);
}

HRESULT CMpegVideoDecoder::CheckTransform(const CMediaType *, const CMediaType *Out) {
  if (!Out)
    return E_POINTER;
  return checkOutputType(*Out, picture());
}

HRESULT CMpegVideoDecoder::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  if (!Allocator || !Request)
    return E_POINTER;
  const CMediaType &Out = m_pOutput->CurrentMediaType();
  // The core writes pitch x height bytes whatever the type claims, so the
  // buffer holds at least that.
  const uint64_t Picture = uint64_t(outputPitchOf(Out)) * uint64_t(Height);
  const uint64_t Wanted = std::max<uint64_t>(Out.GetSampleSize(), Picture);
  if (Wanted > 0x7FFFFFFF)
    return E_INVALIDARG;
  Request->cBuffers = 1;
  Request->cbBuffer = LONG(Wanted);
  ALLOCATOR_PROPERTIES Actual{};
  HRESULT Result = Allocator->SetProperties(Request, &Actual);
  if (FAILED(Result))
    return Result;
  if (Actual.cbBuffer < Request->cbBuffer || Actual.cBuffers < Request->cBuffers)
    return E_INVALIDARG;
  return S_OK;
}

HRESULT CMpegVideoDecoder::SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) {
  if (Direction == PINDIR_OUTPUT && Type) {
    setOutputFormat(*Type);
    PendingType.reset();
  }
  return S_OK;
}

void CMpegVideoDecoder::setOutputFormat(const CMediaType &Type) {
  Desc.outputFormat = outputCodeFor(Type, GreyScale);
  Desc.outputPitch = outputPitchOf(Type);
}

// --- IMpegProp, ISpecifyPropertyPages, IDecoderTimeScale ------------------------------

STDMETHODIMP CMpegVideoDecoder::getProperty(int Id, int *Value) {
  if (!Value)
    return E_POINTER;
  CAutoLock Guard(&ParamLock);
  if (Id == MMXPRESENT)
    *Value = MmxPresent;
  else if (Id == ISMPEG2)
    *Value = IsMpeg2 ? 1 : 0;
  else if (int32_t *Slot = parameterSlot(Params, Id))
    *Value = *Slot;
  return S_OK;
}

STDMETHODIMP CMpegVideoDecoder::putProperty(int Id, int Value) {
  CAutoLock Guard(&ParamLock);
  // Stored as given: the core bounds what it uses.
  if (int32_t *Slot = parameterSlot(Params, Id))
    *Slot = Value;
  return S_OK;
}

STDMETHODIMP CMpegVideoDecoder::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  Pages->cElems = 0;
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(2 * sizeof(GUID)));
  if (!Pages->pElems)
    return E_OUTOFMEMORY;
  Pages->cElems = 2;
  Pages->pElems[0] = CLSID_MpegPropertiesPage;
  Pages->pElems[1] = CLSID_PostPropertiesPage;
  return S_OK;
}

STDMETHODIMP CMpegVideoDecoder::SetTimeScale(int On) {
  CAutoLock Guard(&TimeScaleLock);
  TimeScale = On;
  return S_OK;
}

STDMETHODIMP CMpegVideoDecoder::GetTimeScale(int *On) {
  if (!On)
    return E_POINTER;
  CAutoLock Guard(&TimeScaleLock);
  *On = TimeScale;
  return S_OK;
}

}  // namespace mvdecfilt
