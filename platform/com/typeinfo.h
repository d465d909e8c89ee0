// Type information built from the same member tables as IDispatch
// (dispatch.h): an ITypeInfo describes one dispatch interface (its name,
// identifier, and each method's name, DISPID, parameter kinds and result
// kind); an ITypeLib holds a module's interfaces. A script client lists an
// object's methods through them.
//
// A module that carries a type library exports TaviskTypeLibrary, which
// answers its TypeLibraryDescription; LoadTypeLib loads the module by its
// path and asks it, and LoadRegTypeLib finds that path under the library's
// "TypeLib\{libid}\major.minor\0\win32" key, as registration writes it.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/oleauto.h"

#include <cstddef>

typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;
#define MEMBERID_NIL DISPID_UNKNOWN

typedef enum tagTYPEKIND {
  TKIND_ENUM,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
} TYPEKIND;

typedef enum tagFUNCKIND { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH } FUNCKIND;

typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV { CC_FASTCALL, CC_CDECL, CC_MSCPASCAL, CC_MACPASCAL, CC_STDCALL } CALLCONV;

typedef enum tagSYSKIND { SYS_WIN16, SYS_WIN32, SYS_MAC, SYS_WIN64 } SYSKIND;

typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC *lptdesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10

typedef struct tagPARAMDESC {
  void *pparamdescex;
  USHORT wParamFlags;
} PARAMDESC;

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE *lprgscode;
  ELEMDESC *lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC;

#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FDISPATCHABLE 0x1000

typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR;

// Described only by name: no type information here has variables or
// binding objects.
typedef struct tagVARDESC VARDESC;
struct ITypeComp;
struct ITypeLib;

#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4AL)

TAVISK_OLE_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000);

struct ITypeInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR **Attr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **Comp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT Index, FUNCDESC **Desc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT Index, VARDESC **Desc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID Member, BSTR *Names, UINT MaxNames, UINT *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT Index, HREFTYPE *Ref) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT Index, INT *Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR *Names, UINT Count, MEMBERID *Ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID Instance, MEMBERID Member, WORD Flags, DISPPARAMS *Params,
                                           VARIANT *Result, EXCEPINFO *Exception, UINT *ArgError) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID Member, BSTR *Name, BSTR *DocString,
                                                     DWORD *HelpContext, BSTR *HelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID Member, INVOKEKIND Kind, BSTR *Dll, BSTR *Name,
                                                WORD *Ordinal) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE Ref, ITypeInfo **Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID Member, INVOKEKIND Kind, PVOID *Address) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, PVOID *Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID Member, BSTR *Mops) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib **Lib, UINT *Index) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR *Attr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC *Desc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC *Desc) = 0;
};

struct ITypeLib : IUnknown {
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, ITypeInfo **Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT Index, TYPEKIND *Kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID Guid, ITypeInfo **Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR **Attr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp **Comp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT Index, BSTR *Name, BSTR *DocString, DWORD *HelpContext,
                                                     BSTR *HelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR Name, ULONG Hash, BOOL *Found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR Name, ULONG Hash, ITypeInfo **Infos, MEMBERID *Ids,
                                             USHORT *Found) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR *Attr) = 0;
};

namespace tavisk::com {

struct TypeLibraryDescription;

// One dispatch interface: its members are the rows of its dispatch table.
// Every method answers Returns (VT_EMPTY: nothing); a VT_BYREF parameter is
// in and out, any other in.
struct TypeDescription {
  const char *Name;
  const IID *Iid;
  const DispatchMember *Members;
  size_t Count;
  VARTYPE Returns;
  const TypeLibraryDescription *Library; // the library holding it, or null
};

struct TypeLibraryDescription {
  const GUID *Libid;
  const char *Name; // also its documentation string
  WORD Major, Minor;
  const TypeDescription *Types;
  size_t Count;
};

// A new ITypeInfo (one reference) over Type, which must outlive it.
TAVISK_PLATFORM_API HRESULT createTypeInfo(const TypeDescription &Type, ITypeInfo **Info);
// A new ITypeLib (one reference) over Library, which must outlive it; Module,
// when given, is freed with the last reference.
TAVISK_PLATFORM_API HRESULT createTypeLib(const TypeLibraryDescription &Library, HMODULE Module, ITypeLib **Lib);

// IDispatch from a table, with the type information of the same table: the
// derived class gives it through typeDescription().
template <class Interface> class DispatchWithTypeInfo : public DispatchFromTable<Interface> {
public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override {
    if (!Count)
      return E_INVALIDARG;
    *Count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID, ITypeInfo **Info) override {
    if (!Info)
      return E_POINTER;
    *Info = nullptr;
    if (Index != 0)
      return DISP_E_BADINDEX;
    return createTypeInfo(typeDescription(), Info);
  }

protected:
  virtual const TypeDescription &typeDescription() const = 0;
};

} // namespace tavisk::com

// What a module that carries a type library exports under this name.
using TaviskTypeLibraryFunction = const tavisk::com::TypeLibraryDescription *(*)();

extern "C" {

// The type library of the module at File (a suite path).
TAVISK_PLATFORM_API HRESULT LoadTypeLib(LPCOLESTR File, ITypeLib **Lib);
// The registered type library Libid of version Major.Minor.
TAVISK_PLATFORM_API HRESULT LoadRegTypeLib(REFGUID Libid, WORD Major, WORD Minor, LCID Locale, ITypeLib **Lib);

} // extern "C"
