// The outside MPEG video decoder filter's identifiers. The stand-in decodes
// with the suite's reference decoder. Its property interface has the same
// identifier and slots as the one the suite's own decoder filter declares;
// this copy lives in a namespace so the platform needs no product header.
#pragma once

#include "platform/com/com.h"

// {DAF7870B-1143-4AD3-BB83-6BE69C930075}
DEFINE_GUID(CLSID_OutsideMpegVideoDecoder, 0xDAF7870B, 0x1143, 0x4AD3, 0xBB, 0x83, 0x6B, 0xE6, 0x9C, 0x93, 0x00,
            0x75);

namespace tavisk::outside::mpegvdec {

// {00703520-B199-11CF-8410-00A024EC9DA6}
DEFINE_GUID(IID_IMpegProp, 0x00703520, 0xB199, 0x11CF, 0x84, 0x10, 0x00, 0xA0, 0x24, 0xEC, 0x9D, 0xA6);

struct IMpegProp : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getProperty(int Id, int *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putProperty(int Id, int Value) = 0;
};

// The properties the decoder answers.
constexpr int kPropDeinterlace = 1025;  // 1: convert interlaced pictures de-interlaced
constexpr int kPropDecoderLevel = 1030; // kept for the caller
constexpr int kPropVerticalRatio = 1032; // kept for the caller

} // namespace tavisk::outside::mpegvdec
