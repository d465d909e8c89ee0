// The system device enumerator: a category's devices are the subkeys of
// HKEY_CLASSES_ROOT "CLSID\{category}\Instance", each with "FriendlyName",
// "CLSID" and whatever else its filter reads from its property bag.
#pragma once

#include "platform/dshow/base/base.h"
#include "platform/dshow/tv_interfaces.h"

namespace tavisk::tvcard {

CUnknown *createSystemDeviceEnum(LPUNKNOWN Outer, HRESULT *Result);

} // namespace tavisk::tvcard
