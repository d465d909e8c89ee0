// The capture hardware maker's input-switch object, which models with
// hardware name code 8 ask for their physical connectors. Only the one call
// is used; the two methods before it keep their places in the table.
#pragma once

#include "platform/com/com.h"

// {221ADD48-8775-46CB-8F92-777A0E4DE332}
DEFINE_GUID(CLSID_QvxInputSwitch, 0x221ADD48, 0x8775, 0x46CB, 0x8F, 0x92, 0x77, 0x7A, 0x0E, 0x4D, 0xE3, 0x32);
// {F465C78B-F3A0-4F08-B548-E9170954A546}
DEFINE_GUID(IID_IQvxInputSwitch, 0xF465C78B, 0xF3A0, 0x4F08, 0xB5, 0x48, 0xE9, 0x17, 0x09, 0x54, 0xA5, 0x46);

// Connector flags of GetPhysicalConnectorCaps.
enum : DWORD {
  QvxConnectorTuner = 0x1,
  QvxConnectorRear = 0x2,
  QvxConnectorFront = 0x4,
  QvxConnectorDigital = 0x8,
};

struct IQvxInputSwitch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE UnusedSlot1() = 0;
  virtual HRESULT STDMETHODCALLTYPE UnusedSlot2() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPhysicalConnectorCaps(DWORD *Flags) = 0;
};
