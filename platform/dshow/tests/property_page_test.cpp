// Property pages: connect, dirty and apply; the page's dialog made in a
// site's window; and the property frame showing a component's pages.
#include "filters/number_page.h"
#include "filters/test_filters.h"
#include "graph_fixture.h"

#include "platform/comctl/property_sheet.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

namespace tavisk::dshow::test {
namespace {

// A page whose setting is a number it writes to the object on apply.
class NumberPage final : public CBasePropertyPage {
public:
  // GetPageInfo gives the first argument back as the title. No dialog is made from this page in
  // the test below, because both of its Activate calls are refused.
  NumberPage() : CBasePropertyPage("Number page", nullptr, 100, 101) {}
  // The call is counted before the null check, so Connects also goes up for a connect that is then
  // refused.
  HRESULT OnConnect(IUnknown *Object) override {
    ++Connects;
    return Object ? S_OK : E_POINTER;
  }
  HRESULT OnDisconnect() override {
    ++Disconnects;
    return S_OK;
  }
  // Nothing here clears the dirty state. The test expects Apply to do that once this has returned
  // S_OK.
  HRESULT OnApplyChanges() override {
    Applied = Value;
    return S_OK;
  }
  // The value is stored before SetDirty, because the site hears of the change during that call and
  // may react to it at once.
  void change(int NewValue) {
    Value = NewValue;
    SetDirty();
  }
  // Applied starts at -1 and Value at 0, so a page that was never applied can be told from one
  // that applied its starting value.
  int Connects = 0, Disconnects = 0, Value = 0, Applied = -1;
};

class Site final : public tavisk::com::UnknownBase, public IPropertyPageSite {
public:
  Site() : UnknownBase(nullptr) {}
  TAVISK_DELEGATING_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // The cast picks the IPropertyPageSite part of the object. The class has two bases, so a plain
    // this could point at the wrong method table.
    if (Iid == IID_IPropertyPageSite)
      return getInterface(static_cast<IPropertyPageSite *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }
  STDMETHODIMP OnStatusChange(DWORD Flags) override {
    // Each call overwrites the last flags, so a test has to look right after the step it checks.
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
  // The test takes its own references by hand here and gives them back at the end. The live object
  // count in the last line depends on that balance.
  Page->NonDelegatingAddRef();
  auto *TheSite = new Site;
  TheSite->NonDelegatingAddRef();
  IPropertyPageSite *SiteItf = nullptr;
  TheSite->NonDelegatingQueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&SiteItf));

  EXPECT_EQ(Page->Apply(), E_UNEXPECTED); // no object yet
  ASSERT_EQ(Page->SetPageSite(SiteItf), S_OK);
  // A second site is refused while one is set; the page must first be given a null site, as the
  // end of the test does.
  EXPECT_EQ(Page->SetPageSite(SiteItf), E_UNEXPECTED);
  const RECT Area{0, 0, 100, 50};
  EXPECT_EQ(Page->Activate(nullptr, nullptr, FALSE), E_POINTER);
  EXPECT_EQ(Page->Activate(nullptr, &Area, FALSE), E_INVALIDARG);
  EXPECT_EQ(Page->Show(SW_SHOW), E_UNEXPECTED) << "no dialog yet";

  // The site doubles as the page's object. OnConnect asks for no interface and checks just for
  // null, so any IUnknown will do.
  IUnknown *Object = TheSite->innerUnknown();
  // A count of one with no array is an error, whereas a count of zero with no array is the way to
  // let the objects go.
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
  // Info was zeroed, so a correct cb shows that GetPageInfo fills in the size itself.
  EXPECT_EQ(Info.cb, sizeof Info);
  EXPECT_STREQ(Info.pszTitle, "Number page");
  // The title comes from the task allocator and belongs to the caller.
  CoTaskMemFree(Info.pszTitle);

  // Letting go of the objects and the site makes the page drop what it holds on them, which has to
  // happen before the count can reach zero.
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

namespace tavisk::dshow::test {
namespace {

// The site a container gives a page: it counts what the page tells it.
class CountingSite final : public tavisk::com::UnknownBase, public IPropertyPageSite {
public:
  CountingSite() : UnknownBase(nullptr) {}
  TAVISK_DELEGATING_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IPropertyPageSite)
      return getInterface(static_cast<IPropertyPageSite *>(this), Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }
  STDMETHODIMP OnStatusChange(DWORD Flags) override {
    // The comparison adds 1 for a notice that carries the dirty flag and 0 for any other.
    Dirty += (Flags & PROPPAGESTATUS_DIRTY) != 0;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown **) override { return E_NOTIMPL; }
  // S_FALSE tells the page that its site did not handle the message.
  STDMETHODIMP TranslateAccelerator(MSG *) override { return S_FALSE; }
  int Dirty = 0;
};

using PropertyFrameTest = GraphTest;

TEST_F(PropertyFrameTest, ActivateMakesThePagesDialogAChildOfTheSiteWindow) {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "PageSiteWindow";
  RegisterClass(&Class);
  // The frame has to be visible: IsWindowVisible also looks at the parents, so the check after
  // Show would fail under a hidden window.
  HWND Frame = CreateWindow("PageSiteWindow", "Site", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(Frame, nullptr);
  auto *Holder = new NumberHolder(nullptr);
  Holder->NonDelegatingAddRef();
  auto *Page = new HolderPage(nullptr);
  Page->NonDelegatingAddRef();
  auto *Site = new CountingSite;
  Site->NonDelegatingAddRef();
  IPropertyPageSite *SiteItf = nullptr;
  Site->NonDelegatingQueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&SiteItf));
  ASSERT_EQ(Page->SetPageSite(SiteItf), S_OK);
  IUnknown *Object = Holder->innerUnknown();
  ASSERT_EQ(Page->SetObjects(1, &Object), S_OK);

  PROPPAGEINFO Info{};
  ASSERT_EQ(Page->GetPageInfo(&Info), S_OK);
  EXPECT_STREQ(Info.pszTitle, "Number") << "the title resource";
  EXPECT_EQ(Info.size.cx, 225) << "150 dialog units at 6 pixels per 4";
  EXPECT_EQ(Info.size.cy, 98);
  CoTaskMemFree(Info.pszTitle);

  // The area is the page's own size moved by (10, 20): 10 + 225 = 235 and 20 + 98 = 118.
  const RECT Area{10, 20, 235, 118};
  ASSERT_EQ(Page->Activate(Frame, &Area, TRUE), S_OK);
  EXPECT_EQ(Page->Activate(Frame, &Area, TRUE), E_UNEXPECTED) << "already active";
  // The frame has no other child window, so its first child must be the page's dialog.
  HWND Dialog = GetWindow(Frame, GW_CHILD);
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(GetParent(Dialog), Frame);
  EXPECT_FALSE(IsWindowVisible(Dialog)) << "shown only when asked";
  RECT Placed;
  GetWindowRect(Dialog, &Placed);
  // GetWindowRect answers in screen coordinates. Mapping both corners into the frame makes the
  // result comparable with Area.
  MapWindowPoints(nullptr, Frame, reinterpret_cast<POINT *>(&Placed), 2);
  EXPECT_TRUE(EqualRect(&Placed, &Area));
  char Text[16];
  GetDlgItemText(Dialog, IDC_NUMBER, Text, sizeof Text);
  EXPECT_STREQ(Text, "7") << "OnActivate filled the field from the object";
  // Filling the field during activation must not count as an edit.
  EXPECT_EQ(Page->IsPageDirty(), S_FALSE);

  EXPECT_EQ(Page->Show(SW_SHOWNORMAL), S_OK);
  EXPECT_TRUE(IsWindowVisible(Dialog));
  const RECT Moved{0, 0, 225, 98};
  EXPECT_EQ(Page->Move(&Moved), S_OK);
  GetWindowRect(Dialog, &Placed);
  MapWindowPoints(nullptr, Frame, reinterpret_cast<POINT *>(&Placed), 2);
  EXPECT_TRUE(EqualRect(&Placed, &Moved));

  SetDlgItemText(Dialog, IDC_NUMBER, "12");
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  // One change of text may send more than one notice, so the test asks for a minimum and not an
  // exact count.
  EXPECT_GE(Site->Dirty, 1);
  ASSERT_EQ(Page->Apply(), S_OK);
  LONG Value = 0;
  Holder->GetNumber(&Value);
  EXPECT_EQ(Value, 12);
  // The holder refuses -3. Apply passes the error on and the page stays dirty, so the edit is not
  // lost.
  SetDlgItemText(Dialog, IDC_NUMBER, "-3");
  EXPECT_EQ(Page->Apply(), E_INVALIDARG) << "the object's refusal";
  EXPECT_EQ(Page->IsPageDirty(), S_OK) << "still to be applied";

  EXPECT_EQ(Page->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(Dialog));
  // Activate was called twice, but the refused call must not have reached the page's own
  // activation step.
  EXPECT_EQ(Page->Activations, 1);
  EXPECT_EQ(Page->Deactivations, 1);

  Page->SetObjects(0, nullptr);
  Page->SetPageSite(nullptr);
  SiteItf->Release();
  Page->NonDelegatingRelease();
  Site->NonDelegatingRelease();
  Holder->NonDelegatingRelease();
  DestroyWindow(Frame);
}

TEST_F(PropertyFrameTest, AComponentsPageShowsInTheFrameAndAppliesThroughItsPageObject) {
  IUnknown *Holder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestNumberHolder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void **>(&Holder)),
            S_OK);
  ISpecifyPropertyPages *Specify = nullptr;
  ASSERT_EQ(Holder->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void **>(&Specify)), S_OK);
  CAUUID Pages{};
  // The array in Pages is the caller's to free, and it has to live until the frame has used it.
  ASSERT_EQ(Specify->GetPages(&Pages), S_OK);
  Specify->Release();
  ITestNumber *Number = nullptr;
  Holder->QueryInterface(IID_ITestNumber, reinterpret_cast<void **>(&Number));

  LONG AfterApply = 0;
  bool ApplyWasOff = false, ApplyTurnedOn = false;
  // The driver is queued first because OleCreatePropertyFrame is modal and returns when the sheet
  // closes. The lambda runs inside that call, so the locals it captures by reference are still
  // alive.
  tavisk::user::testing::queueDialogDriver("Number holder Properties", [&](HWND Sheet) {
    HWND Host = reinterpret_cast<HWND>(SendMessage(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(Host, nullptr);
    HWND Dialog = GetWindow(Host, GW_CHILD);
    ASSERT_NE(Dialog, nullptr) << "the page object's dialog, in the sheet's page";
    EXPECT_TRUE(IsWindowVisible(Dialog));
    HWND Apply = GetDlgItem(Sheet, ID_APPLY_NOW);
    // The button's state is read before the first edit, then again right after it.
    ApplyWasOff = !IsWindowEnabled(Apply);
    SetDlgItemText(Dialog, IDC_NUMBER, "42");
    ApplyTurnedOn = IsWindowEnabled(Apply);
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    Number->GetNumber(&AfterApply);
    // This edit comes after Apply and leaves the page dirty again, so OK has something to apply.
    // OK also closes the sheet, which lets the frame call return.
    SetDlgItemText(Dialog, IDC_NUMBER, "43");
    SendMessage(Sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "Number holder", 1, &Holder, Pages.cElems, Pages.pElems, 0, 0,
                                   nullptr),
            S_OK);
  CoTaskMemFree(Pages.pElems);
  EXPECT_TRUE(ApplyWasOff);
  EXPECT_TRUE(ApplyTurnedOn) << "the page told its site it is dirty";
  EXPECT_EQ(AfterApply, 42);
  LONG Final = 0;
  Number->GetNumber(&Final);
  EXPECT_EQ(Final, 43) << "OK applied the rest";
  const auto Shown = tavisk::user::testing::takeShownDialogs();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Title, "Number holder Properties");

  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, "x", 1, &Holder, 0, nullptr, 0, 0, nullptr), E_INVALIDARG);
  CLSID Unknown = CLSID_TestNumberedSource; // not a registered class
  // Any failure code will do here; the test does not fix which one a page that cannot be created
  // gives.
  EXPECT_TRUE(FAILED(OleCreatePropertyFrame(nullptr, 0, 0, "x", 1, &Holder, 1, &Unknown, 0, 0, nullptr)));
  Number->Release();
  Holder->Release();
}

} // namespace
} // namespace tavisk::dshow::test
