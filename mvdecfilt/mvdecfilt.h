// The MPEG video decoder filter's public interfaces. The network player and
// the capture component include this header; the suite's MPEG audio decoder
// filter answers IDecoderTimeScale too, so the player can speed up both
// decoders with one call each.
#pragma once

#include "platform/com/com.h"

// {00703520-B199-11CF-8410-00A024EC9DA6}
DEFINE_GUID(IID_IMpegProp, 0x00703520, 0xB199, 0x11CF, 0x84, 0x10, 0x00, 0xA0, 0x24, 0xEC, 0x9D, 0xA6);
// {6E3450F6-5393-4AB6-9722-28D6FACD568F}
DEFINE_GUID(IID_IDecoderTimeScale, 0x6E3450F6, 0x5393, 0x4AB6, 0x97, 0x22, 0x28, 0xD6, 0xFA, 0xCD, 0x56, 0x8F);

// Decoder parameters by id; an unknown id reads nothing and stores nothing.
struct IMpegProp : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getProperty(int Id, int *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE putProperty(int Id, int Value) = 0;
};

// With the flag on, output times are divided by the segment rate, so a
// graph played faster than real time keeps its pictures in step.
struct IDecoderTimeScale : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTimeScale(int On) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeScale(int *On) = 0;
};
