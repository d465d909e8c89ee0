// The network source filter's public interfaces, shared with the player:
// the class identifiers, the source modes and the two source-control
// interfaces through which the player chooses and steers a source.
#pragma once

#include "platform/com/com.h"

// {2E33A3E1-2B19-11D4-B78B-0000E80D6725}
DEFINE_GUID(CLSID_NetSourceFilter, 0x2E33A3E1, 0x2B19, 0x11D4, 0xB7, 0x8B, 0x00, 0x00, 0xE8, 0x0D, 0x67, 0x25);
// {2E33A3E2-2B19-11D4-B78B-0000E80D6725}
DEFINE_GUID(CLSID_NetSourcePropertyPage, 0x2E33A3E2, 0x2B19, 0x11D4, 0xB7, 0x8B, 0x00, 0x00, 0xE8, 0x0D, 0x67,
            0x25);
// {05FC7FE0-3BAA-11D4-B78B-0000E80D6725}
DEFINE_GUID(IID_ISourceControl, 0x05FC7FE0, 0x3BAA, 0x11D4, 0xB7, 0x8B, 0x00, 0x00, 0xE8, 0x0D, 0x67, 0x25);
// {1BEB1230-E3BF-403E-8DA6-BE9B52CD1129}
DEFINE_GUID(IID_ISourceControl2, 0x1BEB1230, 0xE3BF, 0x403E, 0x8D, 0xA6, 0xBE, 0x9B, 0x52, 0xCD, 0x11, 0x29);

// What the filter reads; set through SetSourceMode before Load.
enum SourceMode : LONG {
  LocalFiles = 1,   // local MPEG files read as one (name: the first file's path)
  ServerTape = 2,   // a tape on a network server ("host:tape" "P=" token)
  LocalCapsule = 3, // a capsule of the local database (its tape number)
  LiveSocket = 4,   // a live stream over TCP ("host:port")
  BuiltInClip = 5,  // the clip the module carries (name not looked at)
};

// Every method answers S_OK, except AddFile's name checks; a call that does
// not apply to the mode in force changes nothing, and leaves its outputs as
// the caller set them.
struct ISourceControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSourceMode(LONG Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFile(LPCOLESTR Path) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHold(LONG Hold) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetGrowing(LONG Growing) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLength(LONGLONG *Bytes, double *Seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLength(LONG Low, LONG High) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLiveClock(LONGLONG *Bytes, double *Seconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLiveStreamType(LONG Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLiveBuffered(LONGLONG *Bytes, double *Seconds) = 0;
};

// The same nine methods in the same slots, and one more.
struct ISourceControl2 : public ISourceControl {
  virtual HRESULT STDMETHODCALLTYPE SetReencodeNotifyWindow(LONG Window) = 0;
};
