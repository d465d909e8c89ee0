// The capsule writer filter's public face: its class identifiers and its
// private interface. The capture component creates "Capsule Writer" by
// class identifier, gives it the tape and the window to notify, opens the
// tape before the graph runs and closes it after the graph has stopped.
#pragma once

#include "platform/dshow/dshow.h"

// "Capsule Writer"
DEFINE_GUID(CLSID_Capsink, 0xBCA24D6C, 0xC3A0, 0x4498, 0x81, 0x96, 0x49, 0x56, 0xF5, 0x15, 0xB6, 0x88);
// "Capsule Writer Property Page"
DEFINE_GUID(CLSID_CapsinkPropertyPage, 0x5AE3001C, 0x12AE, 0x4E49, 0xB2, 0x5F, 0xC7, 0x89, 0x45, 0x60, 0xFC, 0x25);
DEFINE_GUID(IID_ICapsink, 0x84805FA4, 0xCF16, 0x440D, 0xAA, 0x96, 0x9C, 0x78, 0xC6, 0x98, 0xB0, 0x61);

// The message the capture component passes to put_TapeID.
inline constexpr UINT WM_WRITER_NOTIFY = 0x775;

struct ICapsink : IUnknown {
  // Tape ID 0xFFFFFFFF switches live mode on; any other ID off.
  virtual HRESULT STDMETHODCALLTYPE put_TapeID(DWORD Window, DWORD TapeID, DWORD Message) = 0;
  // S_OK with *Result 0, or E_FAIL with the database code.
  virtual HRESULT STDMETHODCALLTYPE OpenTape(int *Result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseTape(int *Result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastError(DWORD *Error) = 0;
  // Five read-outs kept for callers that ask; each reads 0.
  virtual HRESULT STDMETHODCALLTYPE get_Reserved1(ULONGLONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Reserved2(ULONGLONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Reserved3(ULONGLONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Reserved4(ULONGLONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Reserved5(ULONGLONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_QueueCount(DWORD *Count) = 0;
};
