// CUnknown, the root of the base classes' objects, and the table a filter
// module lists its classes in.
#pragma once

#include "platform/dshow/dshow.h"

#include <string>

// A named, reference-counted object that can be aggregated.
class CUnknown : public tavisk::com::UnknownBase {
public:
  CUnknown(LPCSTR Name, LPUNKNOWN Outer, HRESULT *Result = nullptr)
      : UnknownBase(Outer), ObjectName(Name ? Name : "") {}
  const std::string &ObjectNameText() const { return ObjectName; }

private:
  std::string ObjectName;
};

#define DECLARE_IUNKNOWN TAVISK_DELEGATING_IUNKNOWN

// Hands out Interface with a reference, as NonDelegatingQueryInterface does.
inline HRESULT GetInterface(LPUNKNOWN Interface, void **Object) {
  if (!Object)
    return E_POINTER;
  *Object = Interface;
  Interface->AddRef();
  return S_OK;
}

// A module's classes: each row names the class, its factory function and,
// for filters, what its registration writes.
typedef CUnknown *(*LPFNNewCOMObject)(LPUNKNOWN Outer, HRESULT *Result);
typedef void (*LPFNInitRoutine)(BOOL Loading, const CLSID *Clsid);

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;
typedef struct _AMOVIESETUP_FILTER {
  const CLSID *clsID;
  LPCSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN *lpPin;
} AMOVIESETUP_FILTER;

struct CFactoryTemplate {
  LPCSTR m_Name;
  const CLSID *m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER *m_pAMovieSetup_Filter;
};

// Every filter module defines these two.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// Registers (or, with FALSE, removes) every class of g_Templates and the
// filters among them: what a module's DllRegisterServer calls.
HRESULT AMovieDllRegisterServer2(BOOL Register);
