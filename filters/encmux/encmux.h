// The encode-and-multiplex filter's public face: "ENCMUX" turns captured
// pictures and PCM sound into a program stream through psmux and delivers
// it, tagged, to the capsule writer. The capture component sets its encode
// parameters through IEncmux, starts and stops encoding, and learns progress
// and failure from the notices the filter posts to its window.
#pragma once

#include "codec/psmux/psmux.h"

#include "platform/dshow/dshow.h"
#include "platform/dshow/tv_interfaces.h"

// "ENCMUX"
DEFINE_GUID(CLSID_Encmux, 0xFA9D499D, 0x9CF5, 0x4B65, 0xB3, 0x6C, 0x70, 0x4C, 0x50, 0x9F, 0x02, 0x04);
// "ENCMUX Property Page"
DEFINE_GUID(CLSID_EncmuxPropertyPage, 0xAE2EBCD9, 0xA108, 0x4ADC, 0xB5, 0x52, 0x9E, 0xD6, 0x86, 0x0B, 0x10, 0x44);
DEFINE_GUID(IID_IEncmux, 0x6B3273B1, 0x84B3, 0x4596, 0x81, 0x2E, 0xF3, 0xCB, 0x46, 0x71, 0x25, 0x17);

// The message the capture component passes to SetNotifyWindow.
inline constexpr UINT WM_ENCODE_NOTIFY = 0x777;
// Posted to an open property page when the parameters change.
inline constexpr UINT WM_ENCMUX_PARAMS_CHANGED = 0x401;

// Notices (wParam); 255 carries the error word in lParam.
enum : WPARAM {
  ENCMUX_NOTICE_SET_UP = 1,
  ENCMUX_NOTICE_ENDED = 2,
  ENCMUX_NOTICE_LAGGING = 3,
  ENCMUX_NOTICE_OVERFLOW = 5,
  ENCMUX_NOTICE_FAILED = 255,
};

// Error words of notice 255 besides psmux's own result words.
enum : DWORD {
  ENCMUX_E_GRAPH_STATE = 0x10010101,
  ENCMUX_E_THINNING = 0x10010102,
  ENCMUX_E_NOT_ENCODING = 0x10010103,
  ENCMUX_E_LAGGING = 0x10010104,
  ENCMUX_E_SOUND_RECORDS = 0x10010201,
  ENCMUX_E_SOUND_SHARE = 0x10010801,
  // The final drain made no progress before every stream had ended.
  ENCMUX_E_STREAM_END = 0x10010802,
};

struct IEncmux : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(HWND Window, UINT Message) = 0;
  // A parameter record of the caller's: Init allocates its sub-records and
  // writes the defaults, Exit frees them.
  virtual HRESULT STDMETHODCALLTYPE InitEncParams(PsmuxSetup *Setup) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitEncParams(PsmuxSetup *Setup) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EncParams(PsmuxSetup *Setup) = 0;
  // E_FAIL while "Output" is connected.
  virtual HRESULT STDMETHODCALLTYPE put_EncParams(const PsmuxSetup *Setup) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
  // TvAudio: the capture graph's TV audio control, asked for the TV audio
  // mode of every sound block (null: mode 1, mono). Held: kept for the run.
  virtual HRESULT STDMETHODCALLTYPE StartEncode(IAMTVAudio *TvAudio, IUnknown *Held) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopEncode() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPageWindow(HWND Window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VideoMaxBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VideoMaxBuffers(DWORD Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AudioMaxBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AudioMaxBuffers(DWORD Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VideoGiveupBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VideoGiveupBuffers(DWORD Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AudioGiveupBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AudioGiveupBuffers(DWORD Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_VideoRegularBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_VideoRegularBuffers(DWORD Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AudioRegularBuffers(DWORD *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AudioRegularBuffers(DWORD Count) = 0;
};
