// The classes and interface the test server module serves.
#pragma once

#include "platform/com/com.h"

// {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F01}
DEFINE_GUID(CLSID_TestCounter, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x01);
// A class that refuses aggregation. {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F02}
DEFINE_GUID(CLSID_TestSolitary, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x02);
// A class whose creation always fails. {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F03}
DEFINE_GUID(CLSID_TestBroken, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x03);
// Registered to the module but not served by it. {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F04}
DEFINE_GUID(CLSID_TestUnserved, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x04);
// {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F10}
DEFINE_GUID(IID_ITestCounter, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x10);

// Also dispatchable: "Add" (method, VT_I4 in, VT_BYREF|VT_I4 out: the new
// total), "Total" (property get and put), "Name" (property get, VT_BSTR).
struct ITestCounter : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Add(LONG Amount, LONG *Total) = 0;
};

enum : DISPID { DispidAdd = 1, DispidTotal = 2, DispidName = 3 };

// What the module's registration writes.
constexpr const char *TestCounterProgId = "Tavisk.TestCounter.1";
constexpr const char *TestCounterIndependentProgId = "Tavisk.TestCounter";
