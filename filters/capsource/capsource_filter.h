// CapsourceFilter: "Corvane Video Capsule Source Filter", an asynchronous
// reader whose bytes are a capsule's movie data, read through the tape
// functions of the recordings database and followed while it is recorded.
#pragma once

#include <memory>

#include "filters/capsource/capsource.h"
#include "filters/capsource/mem_stream.h"
#include "platform/dshow/base/base.h"

namespace capsource {

extern const AMOVIESETUP_FILTER g_CapsourceSetup;

// Load looks for the sequence header in blocks of 256 packs.
inline constexpr size_t kScanBlockBytes = 524288;
// A capsule being recorded is presented as this many seconds of stream.
inline constexpr uint64_t kChasingSeconds = 46800;
// A tape being recorded may not yet show its first pictures to a reader:
// Load waits for them this many times kChaseRetryMs (about 10 s).
inline constexpr int kLoadWaitTries = 20;

// The stream must exist before the reader's I/O queue is made: it is held
// in a base that comes first.
struct StreamHolder {
  CMemStream Stream;
};

class CapsourceFilter final : private StreamHolder,
                              public CAsyncReader,
                              public ICapsource,
                              public IFileSourceFilter {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  // With the tape functions given (tests).
  CapsourceFilter(LPUNKNOWN Outer, std::unique_ptr<TapeAccess> Tape, HRESULT *Result);
  ~CapsourceFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;

  // ICapsource
  STDMETHODIMP put_KavoParam(DWORD Window, DWORD TapeID, DWORD Mode) override;
  STDMETHODIMP CloseTape() override;
  STDMETHODIMP Load(LPCOLESTR Name, const AM_MEDIA_TYPE *Type) override;
  STDMETHODIMP get_TapeLength(DWORD *LengthMs) override;
  STDMETHODIMP get_MovieSize(ULONGLONG *Bytes) override;
  STDMETHODIMP StopFilter() override { return Stop(); }
  STDMETHODIMP PauseFilter() override { return Pause(); }
  STDMETHODIMP get_MpegType(DWORD *Type) override;
  // IFileSourceFilter
  STDMETHODIMP GetCurFile(LPOLESTR *File, AM_MEDIA_TYPE *Type) override;

  // A stop ends a read that waits for the writer.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  HRESULT GetPinMediaType(int Position, CMediaType *Type) override;
  HRESULT CheckPinMediaType(const CMediaType *Type) override;
  const AMOVIESETUP_FILTER *GetSetupData() override { return &g_CapsourceSetup; }

  CMemStream &stream() { return Stream; }

private:
  HRESULT loadOpenTape();
  HRESULT loadOnce(bool *RanOut);
  HRESULT findSequenceHeader(bool *RanOut);

  std::unique_ptr<TapeAccess> m_Tape;
  DWORD m_Window = 0;
  DWORD m_MpegType = 0;  // 1 MPEG-1, 0 MPEG-2
};

}  // namespace capsource
