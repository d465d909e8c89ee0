// The module as the machine set-up and the player meet it: registration
// keys, the class factory's table, the filter's interfaces and page list.
#include <gtest/gtest.h>

#include <string>

#include "mvdecfilt/pages.h"
#include "mvdecfilt/tests/harness.h"
#include "platform/kernel/kernel.h"

namespace mvdecfilt::test {
namespace {

const std::string kModule = std::string(TAVISK_BIN_DIR) + "/mvdecfilt.so";

// Loads the module and calls one exported entry that takes no arguments. A failed load returns the
// system's error as an HRESULT and a missing entry returns E_FAIL, so a test comparing with S_OK
// catches both.
HRESULT callModule(const char *Entry) {
  HMODULE Module = LoadLibrary(("Z:" + kModule).c_str());
  if (!Module)
    return HRESULT_FROM_WIN32(GetLastError());
  auto Call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, Entry)));
  HRESULT Result = Call ? Call() : E_FAIL;
  FreeLibrary(Module);
  return Result;
}

// Reads a text value, or the key's default value when Value is null. The two markers tell a
// missing key from a missing value; a value too long for the 512 bytes also comes back as "<no
// value>".
std::string classesRootText(const std::string &Key, const char *Value) {
  char Text[512] = {};
  DWORD Size = sizeof Text;
  DWORD Type = 0;
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return "<no key>";
  LONG Error = RegQueryValueEx(Handle, Value, nullptr, &Type, reinterpret_cast<BYTE *>(Text), &Size);
  RegCloseKey(Handle);
  return Error == ERROR_SUCCESS ? std::string(Text) : "<no value>";
}

class Module : public FilterTest {};

TEST_F(Module, RegistersThreeClassesAndTheFilter) {
  ASSERT_EQ(callModule("DllRegisterServer"), S_OK);
  struct Row {
    const char *Clsid;
    const char *Name;
  };
  // The decoder stays in the first row, because the check after unregistration looks up Rows[0].
  const Row Rows[] = {
      {"{DDF3D840-2D73-11D2-90FD-00C06C602E5F}", "CORVANE MPEG Video Decoder"},
      {"{FCC26B80-E003-11D3-AEB4-0000C1470C74}", "Post Properties"},
      {"{FCC26B81-E003-11D3-AEB4-0000C1470C74}", "MPEG Properties"},
  };
  for (const Row &R : Rows) {
    const std::string Key = std::string("CLSID\\") + R.Clsid;
    EXPECT_EQ(classesRootText(Key, nullptr), R.Name);
    EXPECT_NE(classesRootText(Key + "\\InprocServer32", nullptr).find("mvdecfilt"), std::string::npos);
    EXPECT_EQ(classesRootText(Key + "\\InprocServer32", "ThreadingModel"), "Both");
  }

  // Counted rather than just found, so a second registration of the decoder fails the test as
  // well.
  int Found = 0;
  for (const tavisk::dshow::RegisteredFilter &F : tavisk::dshow::readFilterRegistrations(CLSID_LegacyAmFilterCategory)) {
    if (F.Clsid == CLSID_PostPropertiesPage || F.Clsid == CLSID_MpegPropertiesPage)
      ADD_FAILURE() << "a page registered as a filter";
    if (F.Clsid != CLSID_MpegVideoDecoder)
      continue;
    ++Found;
    EXPECT_EQ(F.Name, "Corvane MPEG Video Decoder Vexa");
    // Merit 0 lies below MERIT_DO_NOT_USE, and the pins below list no media types, so automatic
    // graph building has nothing to choose it by.
    EXPECT_EQ(F.Merit, 0u);
    // Asserted because the next lines index both pins.
    ASSERT_EQ(F.Pins.size(), 2u);
    EXPECT_EQ(F.Pins[0].Name, "Input");
    EXPECT_FALSE(F.Pins[0].Output);
    EXPECT_EQ(F.Pins[1].Name, "Output");
    EXPECT_TRUE(F.Pins[1].Output);
    for (const tavisk::dshow::RegisteredPin &P : F.Pins) {
      EXPECT_FALSE(P.Rendered || P.Many || P.Zero);
      EXPECT_TRUE(P.Types.empty()) << "intelligent connect must never pick it";
    }
  }
  EXPECT_EQ(Found, 1);

  ASSERT_EQ(callModule("DllUnregisterServer"), S_OK);
  EXPECT_EQ(classesRootText(std::string("CLSID\\") + Rows[0].Clsid, nullptr), "<no key>");
}

TEST_F(Module, FactoryMakesEachClassWithItsInterfaces) {
  // CoCreateInstance finds the classes through the registry, so registration has to come first.
  ASSERT_EQ(callModule("DllRegisterServer"), S_OK);
  IBaseFilter *Decoder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MpegVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Decoder)),
            S_OK);
  struct Answer {
    const IID *Iid;
    HRESULT Expected;
  };
  // The refusals matter as much as the answers: the property pages are objects of their own, so
  // the decoder must not answer for IPropertyPage.
  const Answer Answers[] = {
      {&IID_IMpegProp, S_OK},     {&IID_ISpecifyPropertyPages, S_OK}, {&IID_IDecoderTimeScale, S_OK},
      {&IID_IMediaFilter, S_OK},  {&IID_IPersistStream, E_NOINTERFACE}, {&IID_IPropertyPage, E_NOINTERFACE},
  };
  for (const Answer &A : Answers) {
    IUnknown *Got = nullptr;
    EXPECT_EQ(Decoder->QueryInterface(*A.Iid, reinterpret_cast<void **>(&Got)), A.Expected);
    // Got starts as null and stays so for a refused interface, which leaves nothing to release.
    if (Got)
      Got->Release();
  }
  CLSID Clsid{};
  EXPECT_EQ(Decoder->GetClassID(&Clsid), S_OK);
  EXPECT_EQ(Clsid, CLSID_MpegVideoDecoder);

  ISpecifyPropertyPages *Specify = nullptr;
  ASSERT_EQ(Decoder->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void **>(&Specify)), S_OK);
  EXPECT_EQ(Specify->GetPages(nullptr), E_POINTER);
  CAUUID Pages{};
  ASSERT_EQ(Specify->GetPages(&Pages), S_OK);
  ASSERT_EQ(Pages.cElems, 2u);
  EXPECT_EQ(Pages.pElems[0], CLSID_MpegPropertiesPage);
  EXPECT_EQ(Pages.pElems[1], CLSID_PostPropertiesPage);
  // In the order of the page list checked above: MPEG properties, then post-processing.
  const std::string Titles[] = {"Preferences", "Post Processing"};
  for (ULONG I = 0; I < Pages.cElems; ++I) {
    IPropertyPage *Page = nullptr;
    ASSERT_EQ(CoCreateInstance(Pages.pElems[I], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void **>(&Page)),
              S_OK);
    IUnknown *Object = Decoder;
    // The page receives the decoder before it is asked for its information, and the empty call
    // further down makes it let go of the decoder before the page is released.
    EXPECT_EQ(Page->SetObjects(1, &Object), S_OK);
    PROPPAGEINFO Info{};
    ASSERT_EQ(Page->GetPageInfo(&Info), S_OK);
    EXPECT_EQ(std::string(Info.pszTitle), Titles[I]);
    // The title is allocated for the caller, who must free it with the COM task allocator, as with
    // the page array below.
    CoTaskMemFree(Info.pszTitle);
    EXPECT_EQ(Page->SetObjects(0, nullptr), S_OK);
    Page->Release();
  }
  CoTaskMemFree(Pages.pElems);
  Specify->Release();
  Decoder->Release();
}

}  // namespace
}  // namespace mvdecfilt::test
