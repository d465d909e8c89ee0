// The headless property page: connect, dirty, apply.
#include "filters/test_filters.h"

#include <gtest/gtest.h>

namespace tavisk::dshow::test {
namespace {

// A page whose setting is a number it writes to the object on apply.
class NumberPage final : public CBasePropertyPage {
public:
  NumberPage() : CBasePropertyPage("Number page", nullptr, 100, 101) {}
  HRESULT OnConnect(IUnknown *Object) override {
    ++Connects;
    return Object ? S_OK : E_POINTER;
  }
  HRESULT OnDisconnect() override {
    ++Disconnects;
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    Applied = Value;
    return S_OK;
  }
  void change(int NewValue) {
    Value = NewValue;
    SetDirty();
  }
  int Connects = 0, Disconnects = 0, Value = 0, Applied = -1;
};

class Site final : public tavisk::com::UnknownBase, public IPropertyPageSite {
public:
  Site() : UnknownBase(nullptr) {}
  TAVISK_DELEGATING_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IPropertyPageSite)
      return getInterface(static_cast<IPropertyPageSite *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }
  STDMETHODIMP OnStatusChange(DWORD Flags) override {
    LastStatus = Flags;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
  DWORD LastStatus = 0;
};

TEST(PropertyPage, ConnectDirtyApply) {
  auto *Page = new NumberPage;
  Page->NonDelegatingAddRef();
  auto *TheSite = new Site;
  TheSite->NonDelegatingAddRef();
  IPropertyPageSite *SiteItf = nullptr;
  TheSite->NonDelegatingQueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&SiteItf));

  EXPECT_EQ(Page->Apply(), E_UNEXPECTED); // no object yet
  ASSERT_EQ(Page->SetPageSite(SiteItf), S_OK);
  EXPECT_EQ(Page->SetPageSite(SiteItf), E_UNEXPECTED);
  EXPECT_EQ(Page->Activate(nullptr, nullptr, FALSE), E_NOTIMPL);

  IUnknown *Object = TheSite->innerUnknown();
  EXPECT_EQ(Page->SetObjects(1, nullptr), E_POINTER);
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);
  EXPECT_EQ(Page->Connects, 1);
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);
  Page->change(7);
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  EXPECT_EQ(TheSite->LastStatus, DWORD(PROPPAGESTATUS_DIRTY));
  ASSERT_EQ(Page->Apply(), S_OK);
  EXPECT_EQ(Page->Applied, 7);
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);

  PROPPAGEINFO Info{};
  ASSERT_EQ(Page->GetPageInfo(&Info), S_OK);
  EXPECT_EQ(Info.cb, sizeof Info);
  EXPECT_STREQ(Info.pszTitle, "Number page");
  CoTaskMemFree(Info.pszTitle);

  EXPECT_EQ(Page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(Page->Disconnects, 1);
  EXPECT_EQ(Page->SetPageSite(nullptr), S_OK);
  SiteItf->Release();
  Page->NonDelegatingRelease();
  TheSite->NonDelegatingRelease();
  EXPECT_EQ(tavisk::com::liveObjects(), 0);
}

} // namespace
} // namespace tavisk::dshow::test
