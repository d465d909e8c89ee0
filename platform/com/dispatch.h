// IDispatch built from a table of members: each row gives the DISPID, the
// name (matched without regard to case), the kinds of call it answers and
// the kinds of its parameters. Invoke checks the call against the row,
// converts each argument to its parameter's kind and calls the row's
// function with the arguments in declared order. DispatchFromTable has no
// type information (GetTypeInfoCount answers 0); DispatchWithTypeInfo
// (typeinfo.h) describes the same table.
#pragma once

#include "platform/com/oleauto.h"

#include <cstddef>

namespace tavisk::com {

constexpr size_t MaxDispatchParams = 8;

// Args holds the converted arguments in declared order; a VT_BYREF parameter
// receives the caller's pointer unchanged, so the function can write
// through it. Result is VT_EMPTY on entry.
using DispatchCall = HRESULT (*)(IDispatch *Self, VARIANT *Args, VARIANT *Result);

struct DispatchMember {
  DISPID Id;
  const char *Name;
  WORD Kinds; // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT
  UINT ParamCount;
  VARTYPE Params[MaxDispatchParams];
  DispatchCall Call;
};

class TAVISK_PLATFORM_API DispatchTable {
public:
  template <size_t N>
  constexpr explicit DispatchTable(const DispatchMember (&Members)[N]) : Members(Members), Count(N) {}

  HRESULT getIDsOfNames(REFIID Iid, LPOLESTR *Names, UINT NameCount, DISPID *Ids) const;
  HRESULT invoke(IDispatch *Self, DISPID Member, REFIID Iid, WORD Flags, DISPPARAMS *Params, VARIANT *Result,
                 UINT *ArgError) const;

private:
  const DispatchMember *Members;
  size_t Count;
};

// Implements the four IDispatch methods of Interface from a table; the
// derived class gives the table through dispatchTable().
template <class Interface> class DispatchFromTable : public Interface {
public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override {
    if (!Count)
      return E_INVALIDARG;
    *Count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **Info) override {
    if (Info)
      *Info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID Iid, LPOLESTR *Names, UINT Count, LCID, DISPID *Ids) override {
    return dispatchTable().getIDsOfNames(Iid, Names, Count, Ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID Iid, LCID, WORD Flags, DISPPARAMS *Params, VARIANT *Result,
                                   EXCEPINFO *, UINT *ArgError) override {
    return dispatchTable().invoke(this, Member, Iid, Flags, Params, Result, ArgError);
  }

protected:
  virtual const DispatchTable &dispatchTable() const = 0;
};

} // namespace tavisk::com
