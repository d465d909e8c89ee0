/*
 * Resolves names and runs calls for IDispatch objects described by a member table. A caller
 * usually turns a name into a DISPID first; invoke then finds the row for that id and call kind,
 * converts the arguments into a local list and calls the row's function. The table is only read,
 * so calls share no changing state here.
 */
#include "platform/com/dispatch.h"

#include <strings.h>

namespace tavisk::com {

HRESULT DispatchTable::getIDsOfNames(REFIID Iid, LPOLESTR *Names, UINT NameCount, DISPID *Ids) const {
  if (Iid != IID_NULL)
    return DISP_E_UNKNOWNINTERFACE;
  if (NameCount == 0)
    return S_OK;
  if (!Names || !Ids)
    return E_INVALIDARG;
  HRESULT Result = S_OK;
  Ids[0] = DISPID_UNKNOWN;
  for (size_t I = 0; Names[0] && I < Count; ++I) {
    if (strcasecmp(Members[I].Name, Names[0]) == 0) {
      Ids[0] = Members[I].Id;
      break;
    }
  }
  if (Ids[0] == DISPID_UNKNOWN)
    Result = DISP_E_UNKNOWNNAME;
  // Parameters have no names here.
  for (UINT I = 1; I < NameCount; ++I) {
    // The call then fails as a whole, though Ids[0] keeps the member's id if the name was found.
    Ids[I] = DISPID_UNKNOWN;
    Result = DISP_E_UNKNOWNNAME;
  }
  return Result;
}

namespace {

// Converted arguments, cleared however the call ends.
struct ArgumentList {
  VARIANT Values[MaxDispatchParams];
  ArgumentList() {
    for (VARIANT &V : Values)
      VariantInit(&V);
  }
  ~ArgumentList() {
    // By-reference slots are plain copies of the caller's variants and own nothing.
    for (VARIANT &V : Values)
      if (!(V.vt & VT_BYREF))
        VariantClear(&V);
  }
};

} // namespace

HRESULT DispatchTable::invoke(IDispatch *Self, DISPID Member, REFIID Iid, WORD Flags, DISPPARAMS *Params,
                              VARIANT *Result, UINT *ArgError) const {
  if (Iid != IID_NULL)
    return DISP_E_UNKNOWNINTERFACE;
  if (!Params)
    return E_INVALIDARG;
  const DispatchMember *Row = nullptr;
  // The id alone is not enough: a property may have separate get and put rows under one id. The
  // first row sharing a bit with Flags wins, so flags 3 match a get row of kind 2.
  for (size_t I = 0; I < Count && !Row; ++I)
    if (Members[I].Id == Member && (Members[I].Kinds & Flags))
      Row = &Members[I];
  if (!Row)
    return DISP_E_MEMBERNOTFOUND;
  // The only named argument is the new value of a property put.
  bool Put = (Flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (Params->cNamedArgs > 1 || (Params->cNamedArgs == 1 && (!Put || !Params->rgdispidNamedArgs ||
                                                              Params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
    return DISP_E_NONAMEDARGS;
  // The second test keeps the loop below within ArgumentList's fixed array.
  if (Params->cArgs != Row->ParamCount || Row->ParamCount > MaxDispatchParams)
    return DISP_E_BADPARAMCOUNT;
  if (Params->cArgs > 0 && !Params->rgvarg)
    return E_INVALIDARG;

  ArgumentList Args;
  for (UINT I = 0; I < Row->ParamCount; ++I) {
    // rgvarg holds the arguments backwards.
    UINT Position = Params->cArgs - 1 - I;
    const VARIANT &Given = Params->rgvarg[Position];
    VARTYPE Wanted = Row->Params[I];
    HRESULT Converted = S_OK;
    if (Wanted & VT_BYREF) {
      // A reference must be of exactly the kind asked for: the callee
      // writes through it.
      if (Given.vt != Wanted || !Given.byref)
        Converted = DISP_E_TYPEMISMATCH;
      else
        Args.Values[I] = Given;
    } else {
      Converted = VariantChangeType(&Args.Values[I], &Given, 0, Wanted);
    }
    if (FAILED(Converted)) {
      // The index reported is the one in rgvarg: a bad first argument of three gives 2.
      if (ArgError)
        *ArgError = Position;
      return Converted;
    }
  }
  VARIANT Ignored;
  VARIANT *Out = Result ? Result : &Ignored;
  VariantInit(Out);
  HRESULT Called = Row->Call(Self, Args.Values, Out);
  // A value nobody asked for is freed here, and a failed call leaves the caller's Result empty.
  if (!Result || FAILED(Called))
    VariantClear(Out);
  return Called;
}

} // namespace tavisk::com
