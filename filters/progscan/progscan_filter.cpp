/*
 * Creates the de-interlacing filter and negotiates its types: YUY2 in, YUY2 or RGB out.
 * SetMediaType keeps the picture's size from the input connection, and takeOutputType keeps the
 * output's form and stride. CheckTransform, GetMediaType, DecideBufferSize and the streaming
 * side's Transform work from those fields under m_csType, so the input has to be connected before
 * output types are judged. The mode starts from the registry and has a separate lock.
 */
#include "filters/progscan/progscan_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/common/cpu_features.h"
#include "platform/kernel/kernel.h"

namespace progscan {

// --- Types ----------------------------------------------------------------------------

const VIDEOINFOHEADER *videoInfoOf(const CMediaType *Type) {
  // The length is checked before the cast, so callers can read every header field. The result
  // points into Type's own format block and is good only as long as that block is.
  if (*Type->FormatType() != FORMAT_VideoInfo || !Type->Format() || Type->FormatLength() < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER *>(Type->Format());
}

static OutputFormat formatOfSubtype(const GUID &Subtype) {
  if (Subtype == MEDIASUBTYPE_YUY2)
    return OutputFormat::Yuy2;
  if (Subtype == MEDIASUBTYPE_RGB24)
    return OutputFormat::Rgb24;
  if (Subtype == MEDIASUBTYPE_RGB565)
    return OutputFormat::Rgb565;
  if (Subtype == MEDIASUBTYPE_RGB555)
    return OutputFormat::Rgb555;
  return OutputFormat::None;
}

size_t outputBytes(OutputFormat Format, LONG Width, LONG Height, LONG Stride) {
  const size_t W = size_t(Width), H = size_t(Height);
  switch (Format) {
  case OutputFormat::Yuy2:
    // The last line needs only its pixels, not its whole stride: 352 x 240 at stride 360 takes 2 *
    // 360 * 239 + 2 * 352 = 172784 bytes. The test for zero keeps H - 1 from wrapping.
    return H ? 2 * size_t(Stride) * (H - 1) + 2 * W : 0;
  case OutputFormat::Rgb24:
    return 3 * W * H;
  case OutputFormat::Rgb565:
  case OutputFormat::Rgb555:
    return 2 * W * H;
  case OutputFormat::None:
    return 0;
  }
  return 0;
}

size_t imageBytes(OutputFormat Format, LONG Width, LONG Height, LONG Stride) {
  const size_t Bits = Format == OutputFormat::Rgb24 ? 24 : 16;
  const size_t Pixels = Format == OutputFormat::Yuy2 ? size_t(Stride) : size_t(Width);
  // Adding 3 and clearing the low two bits rounds a line up to 4 bytes: 6 RGB24 pixels are 18
  // bytes, 18 + 3 = 21, which becomes 20.
  return ((Pixels * Bits / 8 + 3) & ~size_t(3)) * size_t(Height);
}

namespace {
struct OfferedType {
  const GUID *Subtype;
  WORD BitCount;
  DWORD Compression;
};
// The output types in the order offered: the renderer's first choice keeps
// YUY2 and with it the de-interlacing.
const OfferedType kOffered[] = {
    {&MEDIASUBTYPE_YUY2, 16, MAKEFOURCC('Y', 'U', 'Y', '2')},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, 16, BI_RGB},
};
const DWORD kRgb565Masks[3] = {0xF800, 0x07E0, 0x001F};

const REGPINTYPES kAnyVideo = {&MEDIATYPE_Video, &GUID_NULL};
char InputName[] = "Input";
char OutputName[] = "Output";
const REGFILTERPINS kPins[] = {
    {InputName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, "Output", 1, &kAnyVideo},
    {OutputName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, "Input", 1, &kAnyVideo},
};
}  // namespace

const AMOVIESETUP_FILTER g_ProgscanSetup = {&CLSID_Progscan, "CORVANE progscan", 0x200000, 2, kPins};

// --- Creation -------------------------------------------------------------------------

CProgscan::CProgscan(LPUNKNOWN Outer, std::unique_ptr<ProgscanEngine> Engine)
    : CTransformFilter("CORVANE progscan", Outer, CLSID_Progscan), m_Engine(std::move(Engine)) {
  readRegistryMode();
}

CProgscan::~CProgscan() = default;

CUnknown *CProgscan::CreateInstance(LPUNKNOWN Outer, HRESULT *Result) {
  std::unique_ptr<ProgscanEngine> Engine = makeProgscanEngine(cpu::hostFeatures(), forcePlainSetting());
  CProgscan *Filter = Engine ? new (std::nothrow) CProgscan(Outer, std::move(Engine)) : nullptr;
  if (!Filter && Result)
    *Result = E_OUTOFMEMORY;
  return Filter;
}

// Runs from the constructor, before another thread can know the object, so m_Mode needs no lock
// here. A missing key or value, or one that isn't four bytes long, leaves the default of 0.
void CProgscan::readRegistryMode() {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  const LONG Read = RegQueryValueEx(Key, kRegistryValue, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Size != sizeof Value)
    return;
  // Value is unsigned, so a stored 0xFFFFFFFF compares as too large and gives None instead of
  // becoming mode -1.
  m_Mode = Value <= kModeAdaptive0 ? LONG(Value) : kModeNone;
}

STDMETHODIMP CProgscan::NonDelegatingQueryInterface(REFIID Iid, void **Object) {
  if (Iid == IID_IProgscanMode)
    return GetInterface(static_cast<IProgscanMode *>(this), Object);
  if (Iid == IID_ISpecifyPropertyPages)
    return GetInterface(static_cast<ISpecifyPropertyPages *>(this), Object);
  return CTransformFilter::NonDelegatingQueryInterface(Iid, Object);
}

// --- IProgscanMode and the page -------------------------------------------------------

STDMETHODIMP CProgscan::get_DeInterMode(LONG *Mode) {
  if (!Mode)
    return E_POINTER;
  CAutoLock Guard(&m_csMode);
  *Mode = m_Mode;
  return S_OK;
}

STDMETHODIMP CProgscan::put_DeInterMode(LONG Mode) {
  CAutoLock Guard(&m_csMode);
  m_Mode = Mode;
  return S_OK;
}

STDMETHODIMP CProgscan::GetPages(CAUUID *Pages) {
  if (!Pages)
    return E_POINTER;
  // Emptied first, so a failed allocation leaves a valid list of no pages. The array comes from
  // CoTaskMemAlloc because the caller frees it with CoTaskMemFree.
  Pages->cElems = 0;
  Pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!Pages->pElems)
    return E_OUTOFMEMORY;
  Pages->cElems = 1;
  Pages->pElems[0] = CLSID_ProgscanPropertyPage;
  return S_OK;
}

// --- Negotiation ----------------------------------------------------------------------

HRESULT CProgscan::CheckInputType(const CMediaType *In) {
  const VIDEOINFOHEADER *Info = videoInfoOf(In);
  if (!Info || *In->Subtype() != MEDIASUBTYPE_YUY2)
    return E_INVALIDARG;
  // YUY2 pairs pixels, so a line holds an even number of them.
  const LONG Width = Info->bmiHeader.biWidth, Height = Info->bmiHeader.biHeight;
  // Either sign of height will do, since SetMediaType keeps only its magnitude, but both ends are
  // bounded: the most negative LONG has no positive counterpart for std::abs.
  if (Width <= 0 || Width % 2 || Width > kMaxSide || Height == 0 || Height < -kMaxSide || Height > kMaxSide)
    return E_INVALIDARG;
  return S_OK;
}

HRESULT CProgscan::CheckTransform(const CMediaType *In, const CMediaType *Out) {
  if (*Out->Type() != MEDIATYPE_Video && *In->Type() != MEDIATYPE_Video)
    return E_INVALIDARG;
  const VIDEOINFOHEADER *Info = videoInfoOf(Out);
  if (!Info)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const GUID &Subtype = *Out->Subtype();
  const LONG OutWidth = Info->bmiHeader.biWidth, OutHeight = Info->bmiHeader.biHeight;
  CAutoLock Guard(&m_csType);
  // A YUY2 output may be wider than the picture because its width serves as the stride: for a
  // 352-pixel picture 360 passes. For RGB the width must match exactly, so 360 is refused.
  if (Subtype == MEDIASUBTYPE_YUY2 ? OutWidth < m_Width : OutWidth != m_Width)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (OutHeight != m_Height && OutHeight != -m_Height)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const OutputFormat Format = formatOfSubtype(Subtype);
  if (OutHeight < 0 && Format != OutputFormat::Yuy2 && Format != OutputFormat::None)
    return VFW_E_TYPE_NOT_ACCEPTED;  // RGB is written bottom-up only
  if (Subtype == MEDIASUBTYPE_RGB8 || Subtype == MEDIASUBTYPE_RGB32)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (OutWidth > kMaxSide)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CProgscan::GetMediaType(int Position, CMediaType *Type) {
  if (Position < 0)
    return E_INVALIDARG;
  if (Position >= int(std::size(kOffered)))
    return VFW_S_NO_MORE_ITEMS;
  const OfferedType &Offer = kOffered[Position];
  LONG Width, Height;
  {
    // Type and size are copied under one lock, because takeTypeOfInputSample can replace them
    // together on the streaming thread.
    CAutoLock Guard(&m_csType);
    *Type = m_pInput->CurrentMediaType();
    Width = m_Width;
    Height = m_Height;
  }
  const bool Masks = Offer.Compression == BI_BITFIELDS;
  VIDEOINFOHEADER Info{};
  // Info has to be a copy, since AllocFormatBuffer below may replace the very block From points
  // into. The frame time and rectangles carry over from the input this way.
  if (const VIDEOINFOHEADER *From = videoInfoOf(Type))
    Info = *From;
  BYTE *Format = Type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + (Masks ? sizeof kRgb565Masks : 0));
  if (!Format)
    return E_OUTOFMEMORY;
  Type->SetType(&MEDIATYPE_Video);
  Type->SetSubtype(Offer.Subtype);
  Type->SetFormatType(&FORMAT_VideoInfo);

  BITMAPINFOHEADER &Bitmap = Info.bmiHeader;
  Bitmap.biSize = sizeof(BITMAPINFOHEADER);
  Bitmap.biWidth = Width;
  Bitmap.biHeight = Height;  // positive: RGB goes bottom-up
  Bitmap.biPlanes = 1;
  Bitmap.biBitCount = Offer.BitCount;
  Bitmap.biCompression = Offer.Compression;
  const DWORD LineBytes = (DWORD(Width) * Offer.BitCount / 8 + 3) & ~DWORD(3);
  // Also the base of the bit rate below, bytes * 8 bits * 10000000 time units a second: 352 x 240
  // in YUY2 is 168960 bytes, which at 400000 units a frame gives 33792000 bits a second.
  Bitmap.biSizeImage = LineBytes * DWORD(Height);
  Bitmap.biXPelsPerMeter = 0;
  Bitmap.biYPelsPerMeter = 0;
  // A type without a frame time has no bit rate to give.
  Info.dwBitRate = Info.AvgTimePerFrame > 0
                       ? DWORD(std::min<uint64_t>(uint64_t(Bitmap.biSizeImage) * 80000000ull / uint64_t(Info.AvgTimePerFrame),
                                                  0xFFFFFFFFull))
                       : 0;
  Info.dwBitErrorRate = 0;
  std::memcpy(Format, &Info, sizeof Info);
  if (Masks)
    std::memcpy(Format + sizeof Info, kRgb565Masks, sizeof kRgb565Masks);
  Type->SetTemporalCompression(FALSE);
  Type->SetSampleSize(Bitmap.biSizeImage);
  return S_OK;
}

HRESULT CProgscan::DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) {
  if (!m_pInput->IsConnected())
    return E_UNEXPECTED;
  const CMediaType &Out = m_pOutput->CurrentMediaType();
  ALLOCATOR_PROPERTIES Want = *Request, Got{};
  Want.cBuffers = 1;
  Want.cbBuffer = LONG(Out.GetSampleSize());
  // A type that declares no sample size still needs room for its picture.
  if (const VIDEOINFOHEADER *Info = videoInfoOf(&Out)) {
    CAutoLock Guard(&m_csType);
    // The stride comes from the output type, the size from the input connection. At the limit,
    // 16384 x 16384 in RGB24, this is 805306368 bytes, which still fits a LONG.
    const size_t Picture = outputBytes(formatOfSubtype(*Out.Subtype()), m_Width, m_Height, Info->bmiHeader.biWidth);
    Want.cbBuffer = std::max<LONG>(Want.cbBuffer, LONG(Picture));
  }
  if (!m_pInput->CurrentMediaType().IsFixedSize())
    Want.cbBuffer = std::max<LONG>(Want.cbBuffer, 100000);
  Want.cbAlign = std::max<LONG>(Want.cbAlign, 1);
  if (FAILED(Allocator->SetProperties(&Want, &Got)))
    return E_FAIL;
  // An allocator can succeed and still grant less than was asked, so the count and size it reports
  // are compared with the request.
  return Got.cBuffers >= Want.cBuffers && Got.cbBuffer >= Want.cbBuffer ? S_OK : E_FAIL;
}

// Form and stride change under one lock, so Transform can't pair a new form with an old stride.
// The stride is in pixels, and without a whole header it falls back to the picture's width.
void CProgscan::takeOutputType(const CMediaType &Type) {
  const VIDEOINFOHEADER *Info = videoInfoOf(&Type);
  CAutoLock Guard(&m_csType);
  m_OutputFormat = formatOfSubtype(*Type.Subtype());
  m_OutputStride = Info ? Info->bmiHeader.biWidth : m_Width;
}

HRESULT CProgscan::SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) {
  if (Direction == PINDIR_OUTPUT) {
    takeOutputType(*Type);
    return S_OK;
  }
  // The connection's type gives the picture's size; a type that is only
  // being asked about (QueryAccept) leaves it alone.
  if (const VIDEOINFOHEADER *Info = videoInfoOf(Type)) {
    CAutoLock Guard(&m_csType);
    m_Width = Info->bmiHeader.biWidth;
    m_Height = std::abs(Info->bmiHeader.biHeight);
  }
  return S_OK;
}

HRESULT CProgscan::StartStreaming() {
  // The filter lock comes first and takeOutputType then takes the type lock inside it. Taking them
  // the other way round anywhere could deadlock.
  CAutoLock Guard(&m_csFilter);
  takeOutputType(m_pOutput->CurrentMediaType());
  return S_OK;
}

const AMOVIESETUP_FILTER *CProgscan::GetSetupData() { return &g_ProgscanSetup; }

// Each of these getters locks for itself, so two calls in a row may straddle a type change. Code
// that needs matching values copies them under one lock, as Transform does.
LONG CProgscan::width() const {
  CAutoLock Guard(&m_csType);
  return m_Width;
}
LONG CProgscan::height() const {
  CAutoLock Guard(&m_csType);
  return m_Height;
}
OutputFormat CProgscan::outputFormat() const {
  CAutoLock Guard(&m_csType);
  return m_OutputFormat;
}
LONG CProgscan::outputStride() const {
  CAutoLock Guard(&m_csType);
  return m_OutputStride;
}

}  // namespace progscan
