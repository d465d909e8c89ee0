// VARIANT rules for the kinds the suite passes through automation:
// VT_I4, VT_UI4, VT_BOOL, VT_BSTR, VT_UNKNOWN, VT_DISPATCH and VT_BYREF|VT_I4.
#include "platform/com/oleauto.h"

#include <charconv>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Clears, copies and converts VARIANT values. VariantChangeType picks a helper by the wanted type,
// and the helper builds its result in a local variant that replaces the destination once it has
// succeeded. Numbers travel as a long long between reading and narrowing, so range checks see the
// whole value. A variant owns its string or interface reference, which VariantClear gives back.
// VT_NULL is missing from this list: clearing and copying admit it by their own test, while
// conversion refuses it as a source.
bool supported(VARTYPE Type) {
  switch (Type) {
  case VT_EMPTY:
  case VT_I4:
  case VT_UI4:
  case VT_BOOL:
  case VT_BSTR:
  case VT_UNKNOWN:
  case VT_DISPATCH:
  case VT_BYREF | VT_I4:
    return true;
  default:
    return false;
  }
}

// The value of a numeric or boolean variant as a wide integer, for range
// checks before narrowing.
bool integerOf(const VARIANT &V, long long *Out) {
  switch (V.vt) {
  case VT_I4:
    *Out = V.lVal;
    return true;
  case VT_UI4:
    *Out = V.ulVal;
    return true;
  case VT_BOOL:
    *Out = V.boolVal ? -1 : 0;
    return true;
  case VT_BYREF | VT_I4:
    if (!V.plVal)
      return false;
    *Out = *V.plVal;
    return true;
  default:
    return false;
  }
}

// Spaces at both ends are skipped, and a plus sign too because from_chars does not accept one.
// What is left must be a number to its last character: " +42 " gives 42, while "42x", an empty
// text and a null BSTR are type mismatches.
HRESULT parseInteger(BSTR Text, long long *Out) {
  const char *First = Text ? Text : "";
  const char *Last = First + SysStringLen(Text);
  while (First < Last && *First == ' ')
    ++First;
  while (Last > First && Last[-1] == ' ')
    --Last;
  if (First < Last && *First == '+')
    ++First;
  auto [End, Error] = std::from_chars(First, Last, *Out);
  if (Error == std::errc::result_out_of_range)
    return DISP_E_OVERFLOW;
  return First == Last || Error != std::errc() || End != Last ? DISP_E_TYPEMISMATCH : S_OK;
}

// A true boolean arrives as -1, so it converts to VT_I4 as -1 but overflows for VT_UI4. Likewise
// 4294967295 fits VT_UI4 and overflows VT_I4. VT_EMPTY has no integer value and is a type
// mismatch.
HRESULT toInteger(const VARIANT &Source, VARTYPE Type, VARIANT *Out) {
  long long Value = 0;
  if (Source.vt == VT_BSTR) {
    if (HRESULT Result = parseInteger(Source.bstrVal, &Value); FAILED(Result))
      return Result;
  } else if (!integerOf(Source, &Value)) {
    return DISP_E_TYPEMISMATCH;
  }
  if (Type == VT_I4) {
    if (Value < INT32_MIN || Value > INT32_MAX)
      return DISP_E_OVERFLOW;
    Out->lVal = LONG(Value);
  } else {
    if (Value < 0 || Value > UINT32_MAX)
      return DISP_E_OVERFLOW;
    Out->ulVal = ULONG(Value);
  }
  Out->vt = Type;
  return S_OK;
}

// The words are compared without regard to case and without trimming; other text must parse as an
// integer. Nonzero counts as true, so "7" gives VARIANT_TRUE and "0" gives VARIANT_FALSE.
HRESULT toBool(const VARIANT &Source, VARIANT *Out) {
  long long Value = 0;
  if (Source.vt == VT_BSTR) {
    const char *Text = Source.bstrVal ? Source.bstrVal : "";
    if (strcasecmp(Text, "true") == 0)
      Value = 1;
    else if (strcasecmp(Text, "false") == 0)
      Value = 0;
    else if (HRESULT Result = parseInteger(Source.bstrVal, &Value); FAILED(Result))
      return Result;
  } else if (!integerOf(Source, &Value)) {
    return DISP_E_TYPEMISMATCH;
  }
  Out->vt = VT_BOOL;
  Out->boolVal = Value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT toText(const VARIANT &Source, USHORT Flags, VARIANT *Out) {
  std::string Text;
  if (Source.vt == VT_BSTR) {
    Text.assign(Source.bstrVal ? Source.bstrVal : "", SysStringLen(Source.bstrVal));
  } else if (Source.vt == VT_BOOL && (Flags & VARIANT_ALPHABOOL)) {
    // Without VARIANT_ALPHABOOL a boolean takes the numeric path below and reads "-1" or "0".
    Text = Source.boolVal ? "True" : "False";
  } else {
    long long Value = 0;
    if (!integerOf(Source, &Value))
      return DISP_E_TYPEMISMATCH;
    Text = std::to_string(Value);
  }
  BSTR Made = SysAllocStringLen(Text.data(), UINT(Text.size()));
  if (!Made)
    return E_OUTOFMEMORY;
  Out->vt = VT_BSTR;
  Out->bstrVal = Made;
  return S_OK;
}

} // namespace

extern "C" {

void VariantInit(VARIANTARG *Value) {
  if (!Value)
    return;
  std::memset(Value, 0, sizeof *Value);
  Value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG *Value) {
  if (!Value)
    return E_INVALIDARG;
  if (!supported(Value->vt) && Value->vt != VT_NULL)
    return DISP_E_BADVARTYPE;
  // A VT_BYREF value does not own the integer it points to, so nothing is released for it.
  if (Value->vt == VT_BSTR)
    SysFreeString(Value->bstrVal);
  else if ((Value->vt == VT_UNKNOWN || Value->vt == VT_DISPATCH) && Value->punkVal)
    Value->punkVal->Release();
  // Back to VT_EMPTY, so a second clear finds nothing to release.
  VariantInit(Value);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG *Destination, const VARIANTARG *Source) {
  if (!Destination || !Source)
    return E_INVALIDARG;
  if (!supported(Source->vt) && Source->vt != VT_NULL)
    return DISP_E_BADVARTYPE;
  // Clearing the destination would free the very string about to be copied.
  if (Destination == Source)
    return S_OK;
  if (HRESULT Result = VariantClear(Destination); FAILED(Result))
    return Result;
  VARIANT Copy = *Source;
  if (Source->vt == VT_BSTR && Source->bstrVal) {
    Copy.bstrVal = SysAllocStringLen(Source->bstrVal, SysStringLen(Source->bstrVal));
    // The destination has already been cleared here, so a failed allocation leaves it VT_EMPTY.
    if (!Copy.bstrVal)
      return E_OUTOFMEMORY;
  } else if ((Source->vt == VT_UNKNOWN || Source->vt == VT_DISPATCH) && Source->punkVal) {
    Source->punkVal->AddRef();
  }
  *Destination = Copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG *Destination, const VARIANTARG *Source, USHORT Flags, VARTYPE Type) {
  if (!Destination || !Source)
    return E_INVALIDARG;
  if (!supported(Source->vt))
    return DISP_E_BADVARTYPE;
  if (Type == Source->vt)
    return VariantCopy(Destination, Source);
  VARIANT Converted;
  VariantInit(&Converted);
  HRESULT Result = DISP_E_TYPEMISMATCH;
  switch (Type) {
  case VT_I4:
  case VT_UI4:
    Result = toInteger(*Source, Type, &Converted);
    break;
  case VT_BOOL:
    Result = toBool(*Source, &Converted);
    break;
  case VT_BSTR:
    Result = toText(*Source, Flags, &Converted);
    break;
  case VT_UNKNOWN:
    if (Source->vt == VT_DISPATCH) {
      Converted.vt = VT_UNKNOWN;
      Converted.punkVal = nullptr;
      // QueryInterface hands out a reference of its own, which the converted value then owns. A
      // null dispatch pointer becomes a null VT_UNKNOWN and succeeds.
      Result = Source->pdispVal ? Source->pdispVal->QueryInterface(IID_IUnknown, (void **)&Converted.punkVal) : S_OK;
    }
    break;
  default:
    // A known type that has no conversion here, such as VT_DISPATCH, is a mismatch; an unknown
    // type is a bad type.
    Result = supported(Type) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    break;
  }
  if (FAILED(Result))
    return Result;
  // Source may be Destination: clear only once the conversion stands.
  VariantClear(Destination);
  *Destination = Converted;
  return S_OK;
}
}
