// CProgscan on the streaming thread: samples of other streams pass through,
// types carried by samples are taken, and each picture is transformed into
// its own output sample.
#include "filters/progscan/progscan_filter.h"

#include <algorithm>
#include <cstdlib>

namespace progscan {

// The type a sample carries, when it carries one with a format block.
static bool carriedType(IMediaSample *Sample, CMediaType &Type) {
  AM_MEDIA_TYPE *Carried = nullptr;
  if (Sample->GetMediaType(&Carried) != S_OK || !Carried)
    return false;
  Type = *Carried;
  DeleteMediaType(Carried);
  return Type.Format() != nullptr;
}

HRESULT CProgscan::Receive(IMediaSample *Sample) {
  if (m_pInput->SampleProps().dwStreamId != AM_STREAM_MEDIA)
    return m_pOutput->Deliver(Sample);
  if (!m_pOutput->IsConnected())
    return S_OK;
  IMediaSample *Out = nullptr;
  HRESULT Result = InitializeOutputSample(Sample, &Out);
  if (FAILED(Result))
    return Result;
  Result = takeTypeOfInputSample(Sample, Out);
  if (SUCCEEDED(Result))
    Result = takeTypeOfOutputSample(Out);
  if (SUCCEEDED(Result))
    Result = Transform(Sample, Out);
  if (Result == S_OK)
    Result = m_pOutput->Deliver(Out);
  Out->Release();
  return Result;
}

// A new input type of the same picture size is simply taken. One of another
// size is taken only when this sample holds a whole picture of it and the
// output buffer can hold that picture converted: otherwise converting would
// read or write past a buffer, so the sample is refused and nothing changes.
HRESULT CProgscan::takeTypeOfInputSample(IMediaSample *In, IMediaSample *Out) {
  CMediaType Type;
  if (!carriedType(In, Type))
    return S_OK;
  if (CheckInputType(&Type) != S_OK)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER &Bitmap = videoInfoOf(&Type)->bmiHeader;
  const LONG Width = Bitmap.biWidth, Height = std::abs(Bitmap.biHeight);
  CAutoLock Guard(&m_csType);
  if (Width != m_Width || Height != m_Height) {
    const size_t Needed = outputBytes(m_OutputFormat, Width, Height, m_OutputStride);
    const bool Fits = size_t(In->GetActualDataLength()) >= size_t(2) * Width * Height && Needed &&
                      size_t(Out->GetSize()) >= Needed &&
                      (m_OutputFormat != OutputFormat::Yuy2 || m_OutputStride >= Width);
    if (!Fits)
      return VFW_E_TYPE_NOT_ACCEPTED;
    m_Width = Width;
    m_Height = Height;
  }
  m_pInput->CurrentMediaType() = Type;
  return S_OK;
}

// A renderer that changes its type (a new stride, say) hands it over with
// the buffer; it must still be one this filter can fill.
HRESULT CProgscan::takeTypeOfOutputSample(IMediaSample *Out) {
  CMediaType Type;
  if (!carriedType(Out, Type))
    return S_OK;
  CMediaType Input;
  {
    CAutoLock Guard(&m_csType);
    Input = m_pInput->CurrentMediaType();
  }
  if (!videoInfoOf(&Type) || CheckTransform(&Input, &Type) != S_OK)
    return VFW_E_TYPE_NOT_ACCEPTED;
  {
    CAutoLock Guard(&m_csType);
    m_pOutput->CurrentMediaType() = Type;
  }
  takeOutputType(Type);
  return S_OK;
}

// Sets Flag on Out from the answer of a flag query on In.
template <typename SetFn> static HRESULT copyFlag(HRESULT Answer, SetFn Set) {
  if (Answer != S_OK && Answer != S_FALSE)
    return E_UNEXPECTED;
  Set(Answer == S_OK);
  return S_OK;
}

HRESULT CProgscan::copySampleProperties(IMediaSample *In, IMediaSample *Out) {
  REFERENCE_TIME Start = 0, Stop = 0;
  if (In->GetTime(&Start, &Stop) == S_OK)
    Out->SetTime(&Start, &Stop);
  LONGLONG MediaStart = 0, MediaStop = 0;
  if (In->GetMediaTime(&MediaStart, &MediaStop) == S_OK)
    Out->SetMediaTime(&MediaStart, &MediaStop);
  if (copyFlag(In->IsSyncPoint(), [Out](bool On) { Out->SetSyncPoint(On); }) != S_OK ||
      copyFlag(In->IsPreroll(), [Out](bool On) { Out->SetPreroll(On); }) != S_OK ||
      copyFlag(In->IsDiscontinuity(), [Out](bool On) { Out->SetDiscontinuity(On); }) != S_OK)
    return E_UNEXPECTED;
  return S_OK;
}

HRESULT CProgscan::Transform(IMediaSample *In, IMediaSample *Out) {
  LONG Mode;
  {
    CAutoLock Guard(&m_csMode);
    Mode = m_Mode;  // this picture keeps the mode it started with
  }
  if (HRESULT Result = copySampleProperties(In, Out); Result != S_OK)
    return Result;
  BYTE *From = nullptr, *To = nullptr;
  if (FAILED(In->GetPointer(&From)) || FAILED(Out->GetPointer(&To)) || !From || !To)
    return E_UNEXPECTED;

  OutputFormat Format;
  LONG Width, Height, Stride;
  {
    CAutoLock Guard(&m_csType);
    Format = m_OutputFormat;
    Width = m_Width;
    Height = m_Height;
    Stride = m_OutputStride;
  }
  if (Format == OutputFormat::None)
    return E_INVALIDARG;
  // Neither buffer may be shorter than the picture it is said to hold.
  if (size_t(std::max<LONG>(In->GetActualDataLength(), 0)) < size_t(2) * Width * Height)
    return VFW_E_BUFFER_UNDERFLOW;
  if (size_t(std::max<LONG>(Out->GetSize(), 0)) < outputBytes(Format, Width, Height, Stride))
    return VFW_E_BUFFER_OVERFLOW;

  switch (Format) {
  case OutputFormat::Yuy2:
    m_Engine->Process(Mode, From, To, Stride, Height, Width);
    break;
  case OutputFormat::Rgb24:
    m_Engine->Yuy2ToRgb24(From, To, Width, Height);
    break;
  case OutputFormat::Rgb565:
    m_Engine->Yuy2ToRgb565(From, To, Width, Height);
    break;
  case OutputFormat::Rgb555:
    m_Engine->Yuy2ToRgb555(From, To, Width, Height);
    break;
  case OutputFormat::None:
    return E_INVALIDARG;
  }
  // The picture's bytes as its type counts them (lines rounded up to four
  // bytes), so a renderer sees a whole picture whatever the buffer held before.
  return Out->SetActualDataLength(LONG(std::min(imageBytes(Format, Width, Height, Stride), size_t(Out->GetSize()))));
}

}  // namespace progscan
