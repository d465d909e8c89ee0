// The thirteen parameters (defaults, the machine's registry values, IMpegProp)
// and the two pages over their control models.
#include <gtest/gtest.h>

#include <cstring>

#include "mvdecfilt/pages.h"
#include "mvdecfilt/parameters.h"
#include "mvdecfilt/tests/harness.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace mvdecfilt::test {
namespace {

// One parameter ID with the value a new filter reports when the registry holds nothing. The last
// two table rows, MMXPRESENT and ISMPEG2, can't be set through putProperty.
struct Default {
  int Id;
  int Value;
};
const Default kDefaults[] = {
    {MPEGPOSTSWITCH, 0}, {MPEGPOSTSWITCH2, 0}, {VERTICALDEBLOCK, 0}, {HORIZONTALDEBLOCK, 0}, {TEMPORALIIR, 1},
    {STRONGDIV, 64},     {MEDIUMDIV, 32},      {WEAKDIV, 24},        {EDGETHR, 32},           {CORRTHR, 8},
    {IIRMODE, 1},        {DBMODE, 3},          {PROGSCAN, 1},        {MMXPRESENT, 1},         {ISMPEG2, 0},
};

// Start is what comes back when getProperty succeeds without writing, so a caller can pass a
// marker and see that an ID was left alone.
int property(IMpegProp *Prop, int Id, int Start = -12345) {
  int Value = Start;
  EXPECT_EQ(Prop->getProperty(Id, &Value), S_OK);
  return Value;
}

// Creates the parameter key if it is absent and stores raw bytes under any type, which lets a test
// write values of an unusual size.
void writeValue(const char *Name, DWORD Type, const void *Bytes, DWORD Size) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kParameterKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(Key, Name, 0, Type, static_cast<const BYTE *>(Bytes), Size), ERROR_SUCCESS);
  RegCloseKey(Key);
}

void writeDword(const char *Name, DWORD Value) { writeValue(Name, REG_DWORD, &Value, sizeof Value); }

class Parameters : public FilterTest {};

TEST_F(Parameters, DefaultsWithoutTheRegistryKey) {
  for (const Default &D : kDefaults)
    EXPECT_EQ(property(Filter, D.Id), D.Value) << D.Id;
}

TEST_F(Parameters, RegistryValuesWithinRangeOverrideTheDefaults) {
  struct Case {
    const char *Name;
    DWORD Type;
    std::vector<uint8_t> Bytes;
    int Id;
    int Expected;
  };
  // Lays the number out low byte first, as a REG_DWORD is stored: 256 becomes 0, 1, 0, 0.
  auto dword = [](uint32_t V) {
    return std::vector<uint8_t>{uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
  };
  // Values out of range give the default and are not clamped: 256 for StrongDiv ends as 64, not
  // 255. The two-byte EdgeThr reads as 40, while the eight-byte CorrThr is too long and leaves 8.
  const Case Cases[] = {
      {"DBmode", REG_DWORD, dword(0), DBMODE, 3},
      {"IIRMode", REG_DWORD, dword(3), IIRMODE, 3},
      {"StrongDiv", REG_DWORD, dword(256), STRONGDIV, 64},
      {"MediumDiv", REG_DWORD, dword(255), MEDIUMDIV, 255},
      {"WeakDiv", REG_DWORD, dword(0xFFFFFFFF), WEAKDIV, 24},
      {"MPEGpostSwitch2", REG_DWORD, dword(1), MPEGPOSTSWITCH2, 1},
      {"progscan", REG_DWORD, dword(0), PROGSCAN, 0},
      {"TemporalIIR", REG_DWORD, dword(2), TEMPORALIIR, 1},
      // Read as a number whatever the type, when it fits in four bytes.
      {"EdgeThr", REG_BINARY, {40, 0}, EDGETHR, 40},
      {"CorrThr", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, CORRTHR, 8},
  };
  for (const Case &C : Cases)
    writeValue(C.Name, C.Type, C.Bytes.data(), DWORD(C.Bytes.size()));
  // Replaces the 0 the loop stored as DBmode, so the filter meets 4 and still reports the default
  // 3.
  writeDword("dbmode", 4);  // names compare without case; out of range all the same
  // The filter takes in the registry values when it is made, so this has to follow the writes.
  makeFilter();
  for (const Case &C : Cases)
    EXPECT_EQ(property(Filter, C.Id), C.Expected) << C.Name;
}

TEST_F(Parameters, GetAndPutByIdWithoutRangeChecks) {
  struct Case {
    int Id;
    int Put;
    int Get;
  };
  // Range limits belong to the registry and the pages, not to putProperty, so even -5 is kept.
  // Writes to the read-only IDs return S_OK and change nothing.
  const Case Cases[] = {
      {DBMODE, 7, 7},          // stored as given
      {STRONGDIV, -5, -5},
      {PROGSCAN, 0, 0},
      {MMXPRESENT, 0, 1},      // read only
      {ISMPEG2, 1, 0},         // read only
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(Filter->putProperty(C.Id, C.Put), S_OK);
    EXPECT_EQ(property(Filter, C.Id), C.Get) << C.Id;
  }
  // Ids outside the table: nothing read, nothing stored, still S_OK.
  for (int Id : {1006, 1019, 1020, 1024, 1028, -1}) {
    EXPECT_EQ(Filter->putProperty(Id, 99), S_OK);
    // The marker 4711 coming back, and not 99, shows that nothing was stored or read for this ID.
    EXPECT_EQ(property(Filter, Id, 4711), 4711) << Id;
  }
}

// --- Pages -------------------------------------------------------------------------------

template <class Page> Page *makePage() {
  HRESULT Result = S_OK;
  auto *P = static_cast<Page *>(Page::CreateInstance(nullptr, &Result));
  // A new object starts with no references. This one belongs to the caller, who must release it.
  P->NonDelegatingAddRef();
  return P;
}

class Pages : public FilterTest {
protected:
  // Connects before activating, because activation fills the controls from the filter. No dialog
  // is created; the tests work on the page's control model.
  template <class Page> Page *open() {
    Page *P = makePage<Page>();
    IUnknown *Object = static_cast<IMpegProp *>(Filter);
    EXPECT_EQ(P->SetObjects(1, &Object), S_OK);
    EXPECT_EQ(P->OnActivate(), S_OK);
    Opened.push_back(P);
    return P;
  }
  void TearDown() override {
    // The pages hold on to the filter's interface, so they are disconnected and released before
    // the base fixture tears down.
    for (CDecoderPropertyPage *P : Opened) {
      P->SetObjects(0, nullptr);
      P->NonDelegatingRelease();
    }
    FilterTest::TearDown();
  }
  static void click(CDecoderPropertyPage *P, int Id) {
    // The model changes first, as a real check box would, and then the page hears of it. A WPARAM
    // holding just the ID has a zero high word, which is BN_CLICKED.
    P->controls().click(Id);
    EXPECT_EQ(P->OnReceiveMessage(WM_COMMAND, WPARAM(Id), 0), INT_PTR(1));
  }
  std::vector<CDecoderPropertyPage *> Opened;
};

TEST_F(Pages, PostPageShowsTheFilterAndEnablesByDeblocking) {
  Filter->putProperty(VERTICALDEBLOCK, 2);
  auto *Page = open<CPostPropertiesPage>();
  ControlModel &C = Page->controls();
  EXPECT_EQ(C.check(IDC_VERTICAL), kIndeterminate);
  EXPECT_EQ(C.check(IDC_HORIZONTAL), kUnchecked);
  EXPECT_EQ(C.check(IDC_TEMPORALIIR), kChecked);
  EXPECT_EQ(C.check(IDC_WEAK), kChecked);
  EXPECT_EQ(C.text(IDC_DIVISION), "24");
  EXPECT_EQ(C.text(IDC_EDGETHR), "32");
  EXPECT_EQ(C.text(IDC_CORRTHR), "8");
  EXPECT_EQ(C.text(IDC_IIRMODE), "1");

  struct Step {
    int Click;  // 0: as activated
    bool Strength, Edge, Corr, IirMode;
  };
  // The steps build on each other. The first click takes the vertical box from indeterminate to
  // unchecked, leaving both directions off; medium is then chosen while disabled and shows its
  // effect only when vertical comes back on.
  const Step Steps[] = {
      {0, true, false, false, true},              // vertical on (indeterminate), weak
      {IDC_VERTICAL, false, false, false, true},  // both off: strengths and thresholds off
      {IDC_MEDIUM, false, false, false, true},
      {IDC_VERTICAL, true, false, true, true},    // medium enables the correlation threshold
      {IDC_STRONG, true, true, false, true},      // strong the edge threshold
      {IDC_TEMPORALIIR, true, true, false, false},
  };
  for (const Step &S : Steps) {
    SCOPED_TRACE(S.Click);
    if (S.Click)
      click(Page, S.Click);
    for (int Id : {IDC_STRONG, IDC_MEDIUM, IDC_WEAK, IDC_DIVISION})
      EXPECT_EQ(C.enabled(Id), S.Strength) << Id;
    EXPECT_EQ(C.enabled(IDC_EDGETHR), S.Edge);
    EXPECT_EQ(C.enabled(IDC_CORRTHR), S.Corr);
    EXPECT_EQ(C.enabled(IDC_IIRMODE), S.IirMode);
    EXPECT_TRUE(C.enabled(IDC_VERTICAL));
  }
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  EXPECT_EQ(C.text(IDC_DIVISION), "64") << "the strong division shows";
}

TEST_F(Pages, PostPageEditsFallBackToDefaults) {
  struct Case {
    int Radio;
    const char *Division;
    const char *IirMode;
    const char *Edge;
    int DivisionId, ExpectedDivision, ExpectedIir, ExpectedEdge;
  };
  // All cases share one filter, so the last shows that a bad entry brings the default and not the
  // previous value: "-3" gives 32 although the case before stored 255. The mode falls back to 2,
  // not to the filter's initial 1, and a division of 0 is valid.
  const Case Cases[] = {
      {IDC_STRONG, "300", "5", "abc", STRONGDIV, 64, 2, 32},
      {IDC_MEDIUM, "300", "3", " 17 ", MEDIUMDIV, 32, 3, 17},
      {IDC_WEAK, "x1", "256", "255", WEAKDIV, 24, 2, 255},
      {IDC_WEAK, "0", "", "-3", WEAKDIV, 0, 2, 32},
  };
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Division);
    auto *Page = open<CPostPropertiesPage>();
    ControlModel &C = Page->controls();
    click(Page, K.Radio);
    C.setText(IDC_DIVISION, K.Division);
    C.setText(IDC_IIRMODE, K.IirMode);
    C.setText(IDC_EDGETHR, K.Edge);
    ASSERT_EQ(Page->Apply(), S_OK);
    EXPECT_EQ(property(Filter, K.DivisionId), K.ExpectedDivision);
    EXPECT_EQ(property(Filter, IIRMODE), K.ExpectedIir);
    EXPECT_EQ(property(Filter, EDGETHR), K.ExpectedEdge);
    // The radio IDs run strong, medium, weak, so the offset from IDC_STRONG plus one is the mode:
    // 1, 2 or 3.
    EXPECT_EQ(property(Filter, DBMODE), K.Radio - IDC_STRONG + 1);
    // Apply shows the filter's values again.
    EXPECT_EQ(C.text(IDC_IIRMODE), std::to_string(K.ExpectedIir));
  }
}

TEST_F(Pages, PostPageWritesOnDeactivation) {
  auto *Page = open<CPostPropertiesPage>();
  click(Page, IDC_HORIZONTAL);
  Page->controls().setText(IDC_CORRTHR, "12");
  EXPECT_EQ(property(Filter, HORIZONTALDEBLOCK), 0) << "nothing written yet";
  // Leaving this page stores its edits without Apply, unlike the MPEG page below.
  EXPECT_EQ(Page->Deactivate(), S_OK);
  EXPECT_FALSE(Page->active());
  EXPECT_EQ(property(Filter, HORIZONTALDEBLOCK), 1);
  EXPECT_EQ(property(Filter, CORRTHR), 12);
  // A click while inactive changes nothing but is still handled.
  EXPECT_EQ(Page->OnReceiveMessage(WM_COMMAND, IDC_VERTICAL, 0), INT_PTR(1));
}

TEST_F(Pages, PostPageWithoutMmxDisablesEverything) {
  // Set before makeFilter so that the filter is built seeing no processor features; the page
  // opened later goes by what the filter reports.
  overrideProcessorFlagsForTests(0);
  makeFilter();
  overrideProcessorFlagsForTests(0xFFFFFFFF);
  auto *Page = open<CPostPropertiesPage>();
  for (int Id : {1009, 1010, 1011, 1015, 1016, 1017, 1019, 1020, 1021, 1022})
    EXPECT_FALSE(Page->controls().enabled(Id)) << Id;
}

TEST_F(Pages, MpegPageAppliesOnlyOnApply) {
  // Any value other than 0 or 1 shows as indeterminate. Apply writes this box though it was never
  // clicked, so the 5 turns into 2.
  Filter->putProperty(MPEGPOSTSWITCH, 5);
  auto *Page = open<CMpegPropertiesPage>();
  ControlModel &C = Page->controls();
  EXPECT_EQ(C.check(IDC_DEINTERLACE), kChecked);
  EXPECT_EQ(C.check(IDC_MPEG1POST), kIndeterminate);
  EXPECT_EQ(C.check(IDC_MPEG2POST), kUnchecked);
  click(Page, IDC_DEINTERLACE);
  click(Page, IDC_MPEG2POST);
  EXPECT_EQ(Page->IsPageDirty(), S_OK);
  EXPECT_EQ(Page->Deactivate(), S_OK);
  EXPECT_EQ(property(Filter, PROGSCAN), 1) << "leaving this page writes nothing";
  // Activation loads the filter's values again and drops the earlier clicks, so both are repeated.
  // Had they survived, the second click on IDC_DEINTERLACE would not leave PROGSCAN at 0.
  ASSERT_EQ(Page->OnActivate(), S_OK);
  click(Page, IDC_DEINTERLACE);
  click(Page, IDC_MPEG2POST);
  ASSERT_EQ(Page->Apply(), S_OK);
  EXPECT_EQ(property(Filter, PROGSCAN), 0);
  EXPECT_EQ(property(Filter, MPEGPOSTSWITCH), 2) << "an indeterminate box reads back as 2";
  EXPECT_EQ(property(Filter, MPEGPOSTSWITCH2), 1);
}

TEST_F(Pages, ConnectingNeedsTheParameterInterface) {
  auto *Page = makePage<CMpegPropertiesPage>();
  // Another page serves as a COM object that lacks IMpegProp. The cast goes through IPropertyPage
  // to pick one IUnknown among the page's bases.
  IUnknown *NotAFilter = static_cast<IUnknown *>(static_cast<IPropertyPage *>(makePage<CPostPropertiesPage>()));
  EXPECT_EQ(Page->SetObjects(1, &NotAFilter), E_NOINTERFACE);
  // The refused object was not kept, so there is nothing to disconnect.
  EXPECT_EQ(Page->OnDisconnect(), E_UNEXPECTED);
  EXPECT_EQ(Page->Activate(nullptr, nullptr, FALSE), E_POINTER) << "no place for the dialog";
  PROPPAGEINFO Info{};
  ASSERT_EQ(Page->GetPageInfo(&Info), S_OK);
  EXPECT_STREQ(Info.pszTitle, "Preferences");
  // GetPageInfo hands over the title as task memory, which the caller frees.
  CoTaskMemFree(Info.pszTitle);
  // Neither page went through open, so TearDown doesn't know them and the references from makePage
  // are given back here.
  NotAFilter->Release();
  Page->NonDelegatingRelease();
}

}  // namespace
}  // namespace mvdecfilt::test
