// The MPEG audio decoder filter's public identifiers and its channel
// interface. The network player creates the filter by class; it also
// answers IDecoderTimeScale (mvdecfilt/mvdecfilt.h).
#pragma once

#include "platform/com/com.h"

// {A4CD15E0-32E1-11D2-AE38-0000F49503A9}
DEFINE_GUID(CLSID_MadecFilter, 0xA4CD15E0, 0x32E1, 0x11D2, 0xAE, 0x38, 0x00, 0x00, 0xF4, 0x95, 0x03, 0xA9);
// {6685CFA0-E3A9-11D3-90FD-00A0C904EEB6}
DEFINE_GUID(CLSID_AudioSelectorPage, 0x6685CFA0, 0xE3A9, 0x11D3, 0x90, 0xFD, 0x00, 0xA0, 0xC9, 0x04, 0xEE, 0xB6);
// {6685CFA1-E3A9-11D3-90FD-00A0C904EEB6}
DEFINE_GUID(IID_IMadecChannel, 0x6685CFA1, 0xE3A9, 0x11D3, 0x90, 0xFD, 0x00, 0xA0, 0xC9, 0x04, 0xEE, 0xB6);

// Which channel a stereo output carries: 0 both as decoded, 1 the left on
// both sides, 2 the right on both sides.
struct IMadecChannel : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetChannelMode(int *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelMode(int Mode) = 0;
  // The channel count of the connected output type.
  virtual HRESULT STDMETHODCALLTYPE GetOutputChannels(int *Count) = 0;
};
