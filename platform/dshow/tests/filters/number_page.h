// A component with one number setting and the property page that edits it
// (dialog 300 of filters/number_page.tvrc), for the property page and
// property frame tests.
#pragma once

#include "platform/dshow/base/base.h"

namespace tavisk::dshow::test {

// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C10}
DEFINE_GUID(CLSID_TestNumberHolder, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x10);
// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C11}
DEFINE_GUID(CLSID_TestNumberPage, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x11);
// {9B1E6C30-2F4D-4A8B-9C11-5D7E0A3B4C12}
DEFINE_GUID(IID_ITestNumber, 0x9B1E6C30, 0x2F4D, 0x4A8B, 0x9C, 0x11, 0x5D, 0x7E, 0x0A, 0x3B, 0x4C, 0x12);

constexpr int IDD_NUMBER_PAGE = 300, IDS_NUMBER_TITLE = 301, IDC_NUMBER = 1001;

struct ITestNumber : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetNumber(LONG *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNumber(LONG Value) = 0;
};

class NumberHolder final : public CUnknown, public ITestNumber, public ISpecifyPropertyPages {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  explicit NumberHolder(LPUNKNOWN Outer) : CUnknown("Number holder", Outer) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override;
  STDMETHODIMP GetNumber(LONG *Value) override;
  STDMETHODIMP SetNumber(LONG Value) override;
  STDMETHODIMP GetPages(CAUUID *Pages) override;

private:
  LONG Number = 7;
};

// Shows the holder's number in an edit field; typing makes the page dirty,
// applying writes the field back.
class HolderPage final : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  explicit HolderPage(LPUNKNOWN Outer)
      : CBasePropertyPage("Number page", Outer, IDD_NUMBER_PAGE, IDS_NUMBER_TITLE) {}
  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) override;

  int Activations = 0, Deactivations = 0, Applies = 0;

private:
  ITestNumber *Holder = nullptr;
  bool Filling = false;
};

} // namespace tavisk::dshow::test
