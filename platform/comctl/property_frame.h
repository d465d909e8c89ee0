// The property frame of in-process components: a modal sheet showing the
// pages (IPropertyPage objects, made by class id) of one or more objects,
// with OK, Cancel and Apply applying through the page objects.
#pragma once

#include "platform/com/com.h"
#include "platform/user/user.h"

typedef struct tagOCPFIPARAMS {
  ULONG cbStructSize;
  HWND hWndOwner;
  int x;
  int y;
  LPCOLESTR lpszCaption;
  ULONG cObjects;
  LPUNKNOWN *lplpUnk;
  ULONG cPages;
  CLSID *lpPages;
  LCID lcid;
  LONG dispidInitialProperty;
} OCPFIPARAMS, *LPOCPFIPARAMS;

extern "C" {
// S_OK once the frame has closed (applied or cancelled); E_POINTER or
// E_INVALIDARG for missing objects or pages; a page's error when a page
// cannot be made or connected.
TAVISK_PLATFORM_API HRESULT OleCreatePropertyFrame(HWND Owner, UINT X, UINT Y, LPCOLESTR Caption,
                                                   ULONG ObjectCount, LPUNKNOWN *Objects, ULONG PageCount,
                                                   LPCLSID Pages, LCID Locale, DWORD Reserved,
                                                   LPVOID ReservedPointer);
TAVISK_PLATFORM_API HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS Params);
}
