// The de-interlacing filter's public identifiers and its mode interface.
// The capture component creates the filter by class; only the filter's
// property page uses the interface.
#pragma once

#include "platform/com/com.h"

// {B59A5C61-1218-471E-9FE1-06A2F1EB0B3B}
DEFINE_GUID(CLSID_Progscan, 0xB59A5C61, 0x1218, 0x471E, 0x9F, 0xE1, 0x06, 0xA2, 0xF1, 0xEB, 0x0B, 0x3B);
// {B625DF97-0085-4D11-A2B6-5F4723EC9FC7}
DEFINE_GUID(CLSID_ProgscanPropertyPage, 0xB625DF97, 0x0085, 0x4D11, 0xA2, 0xB6, 0x5F, 0x47, 0x23, 0xEC, 0x9F, 0xC7);
// {944692AC-7C89-4E1C-9160-853E8C45E5B5}
DEFINE_GUID(IID_IProgscanMode, 0x944692AC, 0x7C89, 0x4E1C, 0x91, 0x60, 0x85, 0x3E, 0x8C, 0x45, 0xE5, 0xB5);

// The de-interlacing mode: 0 None, 1 Average, 2 Adaptive0; any other value
// is kept as given and works as None. A change takes effect from the next picture.
struct IProgscanMode : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_DeInterMode(LONG *Mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeInterMode(LONG Mode) = 0;
};
