// The outside MPEG audio decoder filter's identifiers and its channel
// selector. The stand-in decodes with the suite's Layer I/II decoder core.
#pragma once

#include "platform/com/com.h"

// {E1F79440-812F-11D1-BFA2-00A024EC9DA6}
DEFINE_GUID(CLSID_OutsideMpegAudioDecoder, 0xE1F79440, 0x812F, 0x11D1, 0xBF, 0xA2, 0x00, 0xA0, 0x24, 0xEC, 0x9D,
            0xA6);

namespace tavisk::outside::mpegadec {

// {0ACCCDA0-1DA1-11D2-90FD-00C06C602E5F}
DEFINE_GUID(IID_IAuSel2, 0x0ACCCDA0, 0x1DA1, 0x11D2, 0x90, 0xFD, 0x00, 0xC0, 0x6C, 0x60, 0x2E, 0x5F);

// Which channels reach the output: 0 both as they are, 1 the left on
// both, 2 the right on both.
struct IAuSel2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStatus(int *Status) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutStatus(int Status) = 0;
};

constexpr int kBothChannels = 0, kLeftOnBoth = 1, kRightOnBoth = 2;

} // namespace tavisk::outside::mpegadec
