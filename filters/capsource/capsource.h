// The capsule source filter's public identifiers and its private interface.
// The capture component's playback manager creates the filter, opens a tape
// with put_KavoParam, calls Load and later CloseTape.
#pragma once

#include "platform/dshow/dshow.h"

// {B274256A-CE25-4D31-9DBD-23DFBFD83A79}
DEFINE_GUID(CLSID_Capsource, 0xB274256A, 0xCE25, 0x4D31, 0x9D, 0xBD, 0x23, 0xDF, 0xBF, 0xD8, 0x3A, 0x79);
// {1078248B-9536-4074-AB92-BE05EEF558CA}
DEFINE_GUID(IID_ICapsource, 0x1078248B, 0x9536, 0x4074, 0xAB, 0x92, 0xBE, 0x05, 0xEE, 0xF5, 0x58, 0xCA);

struct ICapsource : public IUnknown {
  // Keeps the client window and opens the tape for reading: mode 1 plainly,
  // mode 2 with notices; tape 0 means tape 1. S_FALSE when the database
  // refuses (no tape open), E_FAIL for another mode.
  virtual HRESULT STDMETHODCALLTYPE put_KavoParam(DWORD Window, DWORD TapeID, DWORD Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseTape() = 0;
  // As IFileSourceFilter::Load: the name must not be null and is not used.
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR Name, const AM_MEDIA_TYPE *Type) = 0;
  // The open tape's length in ms and movie size in bytes; 1 with no tape open.
  virtual HRESULT STDMETHODCALLTYPE get_TapeLength(DWORD *LengthMs) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MovieSize(ULONGLONG *Bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopFilter() = 0;
  virtual HRESULT STDMETHODCALLTYPE PauseFilter() = 0;
  // 1 for an MPEG-1 capsule, 0 for MPEG-2, as Load found it.
  virtual HRESULT STDMETHODCALLTYPE get_MpegType(DWORD *Type) = 0;
};
