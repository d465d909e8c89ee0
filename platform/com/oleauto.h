// The automation subset: BSTR, VARIANT and IDispatch. OLECHAR is char and
// text is UTF-8, so a BSTR's length counts bytes.
#pragma once

#include "platform/com/unknown.h"

typedef char OLECHAR;
typedef char WCHAR;
// A BSTR points at its text, which a 32-bit byte length precedes and a NUL
// follows; a null BSTR is the empty string.
typedef OLECHAR *BSTR;
typedef BSTR *LPBSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef LONG SCODE;
typedef double DATE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM : unsigned short {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct IDispatch;

typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    LONG *plVal;
    ULONG *pulVal;
    BSTR *pbstrVal;
    VARIANT_BOOL *pboolVal;
    struct tagVARIANT *pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
  };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_I4REF(v) ((v)->plVal)

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x1
#define VARIANT_ALPHABOOL 0x2

typedef struct tagDISPPARAMS {
  VARIANTARG *rgvarg; // arguments in reverse order: the last one first
  DISPID *rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE *pfnDeferredFillIn)(struct tagEXCEPINFO *);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Declared in typeinfo.h, with the type information made from dispatch
// tables.
struct ITypeInfo;

TAVISK_OLE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000);

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID Locale, ITypeInfo **Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID Iid, LPOLESTR *Names, UINT Count, LCID Locale,
                                                  DISPID *Ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID Iid, LCID Locale, WORD Flags, DISPPARAMS *Params,
                                           VARIANT *Result, EXCEPINFO *Exception, UINT *ArgError) = 0;
};
typedef IDispatch *LPDISPATCH;

extern "C" {

// A copy of Text (null or empty: an empty BSTR).
TAVISK_PLATFORM_API BSTR SysAllocString(const OLECHAR *Text);
// Length bytes of Text (null: zero-filled), NUL-terminated.
TAVISK_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR *Text, UINT Length);
TAVISK_PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR Text, UINT Length);
TAVISK_PLATFORM_API INT SysReAllocString(BSTR *String, const OLECHAR *Text);
TAVISK_PLATFORM_API INT SysReAllocStringLen(BSTR *String, const OLECHAR *Text, UINT Length);
TAVISK_PLATFORM_API void SysFreeString(BSTR String);
TAVISK_PLATFORM_API UINT SysStringLen(BSTR String);
TAVISK_PLATFORM_API UINT SysStringByteLen(BSTR String);

TAVISK_PLATFORM_API void VariantInit(VARIANTARG *Value);
// Frees what the variant owns (its BSTR, its interface reference) and leaves
// it VT_EMPTY; a by-reference variant owns nothing.
TAVISK_PLATFORM_API HRESULT VariantClear(VARIANTARG *Value);
// Clears Destination, then copies Source deeply (a new BSTR, a new reference).
TAVISK_PLATFORM_API HRESULT VariantCopy(VARIANTARG *Destination, const VARIANTARG *Source);
// Converts between VT_I4, VT_UI4, VT_BOOL and VT_BSTR (and from a by-reference
// VT_I4); VT_DISPATCH becomes VT_UNKNOWN. Destination may be Source.
TAVISK_PLATFORM_API HRESULT VariantChangeType(VARIANTARG *Destination, const VARIANTARG *Source, USHORT Flags,
                                              VARTYPE Type);
}
