// The "Capsule Writer" object as the capture component sees it: its
// interfaces, its pin's types, the file sink checks, and the filter's wait
// for the end of the stream when it stops.
#include "filters/capsink/capsink_object.h"

#include "fake_store.h"

#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace capsink;
using capsink::test::FakeStore;

namespace {

// Runs a CCapsink on a FakeStore and holds two references to it: the non-delegating one taken on
// Object and the one QueryInterface returns in Capsink. TearDown() gives both back before the
// members are destroyed, so Store is still alive while the object goes away.
struct ObjectFixture : ::testing::Test {
  tavisk::kernel::test::TempRoot Root{"capsink-object"};
  FakeStore Store;
  CCapsink *Object = nullptr;
  ICapsink *Capsink = nullptr;

  void SetUp() override {
    tavisk::kernel::setMonotonicClockRate(1000);
    HRESULT Result = S_OK;
    Object = new CCapsink(nullptr, &Result, Store);
    ASSERT_EQ(Result, S_OK);
    Object->NonDelegatingAddRef();
    ASSERT_EQ(Object->NonDelegatingQueryInterface(IID_ICapsink, reinterpret_cast<void **>(&Capsink)), S_OK);
  }
  void TearDown() override {
    // SetUp() leaves Capsink null when one of its assertions fails early, and TearDown() still
    // runs then.
    if (Capsink)
      Capsink->Release();
    if (Object)
      Object->NonDelegatingRelease();
    // Comes after the releases, so the object ends under the same clock it was made under, and
    // later tests do not inherit the rate.
    tavisk::kernel::clearTestMonotonicClock();
  }
  // The caller owns the returned reference and has to release it. EXPECT is used because ASSERT
  // cannot return from a function that has a result.
  template <typename T> T *query(REFIID Iid) {
    T *Interface = nullptr;
    EXPECT_EQ(Capsink->QueryInterface(Iid, reinterpret_cast<void **>(&Interface)), S_OK);
    return Interface;
  }
};

TEST_F(ObjectFixture, AnswersItsInterfacesWithOneInputPin) {
  for (const IID *Iid : {&IID_ICapsink, &IID_IFileSinkFilter, &IID_ISpecifyPropertyPages, &IID_IBaseFilter,
                         &IID_IMediaFilter, &IID_IPersist, &IID_IMediaSeeking, &IID_IMediaPosition, &IID_IUnknown}) {
    IUnknown *Interface = nullptr;
    EXPECT_EQ(Capsink->QueryInterface(*Iid, reinterpret_cast<void **>(&Interface)), S_OK);
    if (Interface)
      Interface->Release();
  }
  IBaseFilter *Filter = query<IBaseFilter>(IID_IBaseFilter);
  IPin *Pin = nullptr;
  ASSERT_EQ(Filter->FindPin("Input", &Pin), S_OK);
  Pin->Release();
  IEnumPins *Pins = nullptr;
  ASSERT_EQ(Filter->EnumPins(&Pins), S_OK);
  // Room for two pins, so that a second one would show up in Fetched instead of being cut off.
  IPin *Found[2] = {};
  ULONG Fetched = 0;
  Pins->Next(2, Found, &Fetched);
  EXPECT_EQ(Fetched, 1u);
  for (ULONG I = 0; I < Fetched; ++I)
    Found[I]->Release();
  Pins->Release();
  Filter->Release();

  ISpecifyPropertyPages *Pages = query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
  CAUUID List{};
  ASSERT_EQ(Pages->GetPages(&List), S_OK);
  ASSERT_EQ(List.cElems, 1u);
  EXPECT_EQ(List.pElems[0], CLSID_CapsinkPropertyPage);
  // GetPages() allocates the array for its caller, who has to free it with the COM allocator.
  CoTaskMemFree(List.pElems);
  Pages->Release();
}

TEST_F(ObjectFixture, InputPinTakesAnyStreamAndOffersThreeKinds) {
  IBaseFilter *Filter = query<IBaseFilter>(IID_IBaseFilter);
  IPin *Input = nullptr;
  ASSERT_EQ(Filter->FindPin("Input", &Input), S_OK);
  // GetMediaType() and CheckMediaType() are not part of IPin, so the test needs the concrete pin
  // class.
  auto *Pin = static_cast<CCapsinkInputPin *>(Input);

  CMediaType Type;
  const GUID *Offered[] = {&MEDIASUBTYPE_MPEG1VideoCD, &MEDIASUBTYPE_MPEG1System, &MEDIASUBTYPE_MPEG2_PROGRAM};
  for (int Position = 0; Position < 3; ++Position) {
    ASSERT_EQ(Pin->GetMediaType(Position, &Type), S_OK);
    EXPECT_EQ(*Type.Type(), MEDIATYPE_Stream);
    EXPECT_EQ(*Type.Subtype(), *Offered[Position]);
  }
  // Positions 0 to 2 hold the offered types. Position 3 is the normal end of the list, while a
  // negative position is an error of the caller.
  EXPECT_EQ(Pin->GetMediaType(3, &Type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Pin->GetMediaType(-1, &Type), E_INVALIDARG);

  CMediaType AnyStream(&MEDIATYPE_Stream);
  // Transport is not among the three offered subtypes, yet the pin takes it: the offer is a
  // suggestion, and the major type is what gets a type refused below.
  AnyStream.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  EXPECT_EQ(Pin->CheckMediaType(&AnyStream), S_OK);
  CMediaType Video(&MEDIATYPE_Video);
  EXPECT_EQ(Pin->CheckMediaType(&Video), E_FAIL);
  Input->Release();
  Filter->Release();
}

TEST_F(ObjectFixture, FileSinkChecksTheNameOnly) {
  IFileSinkFilter *Sink = query<IFileSinkFilter>(IID_IFileSinkFilter);
  // The limit lies between 260 and 261 characters. The refusal is the plain number 206, which is
  // not negative, so SUCCEEDED() would not notice it.
  struct Case {
    size_t Length;
    HRESULT Result;
  } Cases[] = {{0, S_OK}, {260, S_OK}, {261, 206}, {300, 206}};
  for (const Case &C : Cases) {
    std::string Name(C.Length, 'a');
    EXPECT_EQ(Sink->SetFileName(Name.c_str(), nullptr), C.Result) << C.Length;
  }
  EXPECT_EQ(Sink->SetFileName(nullptr, nullptr), E_POINTER);

  // Both outputs start out as junk, so the nulls found afterwards must have been written by
  // GetCurFile(). The accepted 260-character name is not reported back either.
  LPOLESTR Current = reinterpret_cast<LPOLESTR>(1);
  AM_MEDIA_TYPE Type;
  std::memset(&Type, 0xCD, sizeof Type);
  EXPECT_EQ(Sink->GetCurFile(&Current, &Type), S_OK);
  EXPECT_EQ(Current, nullptr);
  EXPECT_EQ(Type.majortype, GUID_NULL);
  EXPECT_EQ(Type.pbFormat, nullptr);
  EXPECT_EQ(Sink->GetCurFile(nullptr, nullptr), E_POINTER);
  Sink->Release();
}

TEST_F(ObjectFixture, CloseTapeWithoutOpenTapeSucceedsAndTouchesNothing) {
  // Starts at -1 so that the 0 below proves CloseTape() wrote its result.
  int Result = -1;
  EXPECT_EQ(Capsink->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);
  // Naming a tape does not open it: the close after this still has nothing to do, and the store
  // sees no call at all.
  ASSERT_EQ(Capsink->put_TapeID(7, 12, 0x775), S_OK);
  EXPECT_EQ(Capsink->CloseTape(&Result), S_OK);
  EXPECT_EQ(Result, 0);
  EXPECT_TRUE(Store.Calls.empty());

  // The store's own code comes back through the out parameter, while the HRESULT only says E_FAIL.
  Store.Fail["open"] = {1009};
  EXPECT_EQ(Capsink->OpenTape(&Result), E_FAIL);
  EXPECT_EQ(Result, 1009);
  ULONGLONG Reserved = 1;
  EXPECT_EQ(Capsink->get_Reserved3(&Reserved), S_OK);
  EXPECT_EQ(Reserved, 0u);
}

// No sample is ever given, so no end code can cut the wait short. The lower limit proves the full
// five seconds pass; the upper one is wide and only shows that the wait ends.
TEST_F(ObjectFixture, StopWaitsFiveSecondsForAStreamWithoutEndCode) {
  IBaseFilter *Filter = query<IBaseFilter>(IID_IBaseFilter);
  ULONGLONG Before = GetTickCount64();
  EXPECT_EQ(Filter->Stop(), S_OK);
  ULONGLONG Waited = GetTickCount64() - Before;
  EXPECT_GE(Waited, 5000u);
  EXPECT_LT(Waited, 60000u) << "the wait is bounded";
  Filter->Release();
}

} // namespace

namespace {

TEST(CapsinkTrace, TracesOnlyWhileTheSwitchFileIsThere) {
  tavisk::kernel::test::TempRoot Root{"capsink-trace"};
  tavisk::kernel::DriveDefinition Drive;
  Drive.Letter = 'D';
  Drive.HostFolder = "drives/D";
  ASSERT_EQ(tavisk::kernel::defineDrive(Drive), 0u);
  // The host folder behind drive D, where the test places the switch file and looks for the trace.
  const std::string Folder = Root.path() + "/drives/D/";

  FakeStore Store;
  HRESULT Result = S_OK;
  auto *Quiet = new CCapsink(nullptr, &Result, Store, false);
  Quiet->NonDelegatingAddRef();
  Quiet->put_TapeID(7, 12, 0x775);
  Quiet->NonDelegatingRelease();
  EXPECT_FALSE(std::filesystem::exists(Folder + "traceCapsink.txt"));

  std::ofstream(Folder + "traceCapsink.ini") << "\\n";
  auto *Traced = new CCapsink(nullptr, &Result, Store, false);
  Traced->NonDelegatingAddRef();
  Traced->put_TapeID(7, 12, 0x775);
  int Code = 0;
  Traced->OpenTape(&Code);
  // Gives back the only reference before the trace is read, so the object is finished with the
  // file.
  Traced->NonDelegatingRelease();
  std::ifstream In(Folder + "traceCapsink.txt");
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  // An ASSERT, because Lines[0] and Lines[1] are indexed below.
  ASSERT_GE(Lines.size(), 2u);
  // Accepts a line such as "12/03 16:09:30:015:CCapsink::OpenTape()". getline() removes only the
  // line feed, so a carriage return may still stand at the end.
  const std::regex Stamp(R"(^\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d:CCapsink::.*\r?$)");
  for (const std::string &Line : Lines)
    EXPECT_TRUE(std::regex_match(Line, Stamp)) << Line;
  EXPECT_NE(Lines[0].find("CCapsink::put_TapeID()"), std::string::npos);
  EXPECT_NE(Lines[1].find("CCapsink::OpenTape()"), std::string::npos);
}

} // namespace
