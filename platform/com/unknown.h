// IUnknown and IClassFactory, and how interfaces and their identifiers are
// declared. Interfaces are C++ abstract classes whose virtual functions come
// in the platform's documented order, so a caller that knows only the method
// position (the n-th after those of IUnknown) reaches the right one.
#pragma once

#include "platform/com/result.h"
#include "platform/kernel/guid.h"

#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type

// A GUID constant usable in every translation unit and module: values compare
// by content, so each module holding its own copy is harmless.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                      \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// The GUIDs of the platform's own COM interfaces end the same way.
#define TAVISK_OLE_GUID(name, l, w1, w2)                                                                   \
  DEFINE_GUID(name, l, w1, w2, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

DEFINE_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

TAVISK_OLE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IMalloc, 0x00000002, 0x0000, 0x0000);
TAVISK_OLE_GUID(IID_IEnumUnknown, 0x00000100, 0x0000, 0x0000);

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
  // Objects end through Release, never through a delete of the interface.
  ~IUnknown() = default;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL Lock) = 0;
};
typedef IClassFactory *LPCLASSFACTORY;

struct IEnumUnknown : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG Count, IUnknown **Items, ULONG *Fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown **Enum) = 0;
};

// The module entry points an in-process server exports (extern "C").
typedef HRESULT(STDMETHODCALLTYPE *LPFNGETCLASSOBJECT)(REFCLSID Clsid, REFIID Iid, void **Object);
typedef HRESULT(STDMETHODCALLTYPE *LPFNCANUNLOADNOW)(void);
typedef HRESULT(STDMETHODCALLTYPE *LPFNREGISTERSERVER)(void);
