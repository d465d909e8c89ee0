// CProgscan: YUY2 in; YUY2 de-interlaced in the filter's mode, or bottom-up
// RGB24, RGB565 or RGB555 out, one output sample for each input sample.
#pragma once

#include <memory>

#include "filters/progscan/engine.h"
#include "filters/progscan/progscan.h"
#include "platform/dshow/base/base.h"

namespace progscan {

enum class OutputFormat { None, Yuy2, Rgb24, Rgb565, Rgb555 };

// Where the mode comes from at creation.
inline constexpr char kRegistryKey[] = "Software\\Corvane Corporation\\progscan\\Default";
inline constexpr char kRegistryValue[] = "DeInterMode";

// What registration writes for the filter.
extern const AMOVIESETUP_FILTER g_ProgscanSetup;

// The largest picture side the filter takes: keeps every size computation
// far from overflowing.
inline constexpr LONG kMaxSide = 16384;

class CProgscan final : public CTransformFilter, public IProgscanMode, public ISpecifyPropertyPages {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  ~CProgscan() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // IProgscanMode
  STDMETHODIMP get_DeInterMode(LONG *Mode) override;
  STDMETHODIMP put_DeInterMode(LONG Mode) override;
  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID *Pages) override;

  HRESULT CheckInputType(const CMediaType *In) override;
  HRESULT CheckTransform(const CMediaType *In, const CMediaType *Out) override;
  HRESULT GetMediaType(int Position, CMediaType *Type) override;
  HRESULT DecideBufferSize(IMemAllocator *Allocator, ALLOCATOR_PROPERTIES *Request) override;
  HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType *Type) override;
  HRESULT StartStreaming() override;
  HRESULT Receive(IMediaSample *Sample) override;
  HRESULT Transform(IMediaSample *In, IMediaSample *Out) override;

  const AMOVIESETUP_FILTER *GetSetupData() override;

  // What tests look at.
  LONG width() const;
  LONG height() const;
  OutputFormat outputFormat() const;
  LONG outputStride() const;
  bool usesSse2() const { return m_Engine->usesSse2(); }

private:
  CProgscan(LPUNKNOWN Outer, std::unique_ptr<ProgscanEngine> Engine);
  void readRegistryMode();
  void takeOutputType(const CMediaType &Type);
  HRESULT takeTypeOfInputSample(IMediaSample *In, IMediaSample *Out);
  HRESULT takeTypeOfOutputSample(IMediaSample *Out);
  HRESULT copySampleProperties(IMediaSample *In, IMediaSample *Out);

  // The mode alone: a page may change it while pictures flow.
  mutable CCritSec m_csMode;
  LONG m_Mode = 0;

  // The picture's shape and the output's form. The application's thread sets
  // them under the filter lock; a type carried by a sample changes them on
  // the streaming thread, which holds the receive lock and must not take the
  // filter lock (a Stop holds it while it waits for the receive lock). So
  // they have this lock of their own, always taken last.
  mutable CCritSec m_csType;
  OutputFormat m_OutputFormat = OutputFormat::None;
  LONG m_Width = 352;
  LONG m_Height = 240;
  LONG m_OutputStride = 352;

  std::unique_ptr<ProgscanEngine> m_Engine;
};

// The video info header of a type, or null when the type carries none that
// is whole.
const VIDEOINFOHEADER *videoInfoOf(const CMediaType *Type);

// The bytes a picture takes in each output form (YUY2 at Stride pixels a
// line), 0 for None.
size_t outputBytes(OutputFormat Format, LONG Width, LONG Height, LONG Stride);
// The image size a type of that form declares: lines rounded up to 4 bytes.
size_t imageBytes(OutputFormat Format, LONG Width, LONG Height, LONG Stride);

}  // namespace progscan
