// The base classes on their own: allocators and samples, media types, error
// texts, and what registration writes.
#include "graph_fixture.h"

#include <cstring>
#include <thread>

namespace tavisk::dshow::test {
namespace {

// An allocator as a pin would get one.
IMemAllocator *newAllocator() {
  // The caller receives the one reference and must release it. The check is an EXPECT because the
  // fatal ASSERT forms only compile in functions returning void.
  IMemAllocator *Allocator = nullptr;
  EXPECT_EQ(CreateMemoryAllocator(&Allocator), S_OK);
  return Allocator;
}

TEST(Allocator, PropertiesAndAlignment) {
  IMemAllocator *Allocator = newAllocator();
  // An alignment has to be a positive power of two: 0, 3, 6 and -4 are refused, while 1 is the
  // smallest that passes.
  struct Case {
    LONG Align;
    HRESULT Expected;
  } Cases[] = {{0, VFW_E_BADALIGN}, {3, VFW_E_BADALIGN}, {6, VFW_E_BADALIGN}, {-4, VFW_E_BADALIGN},
               {1, S_OK},           {16, S_OK},          {4096, S_OK}};
  for (const Case &C : Cases) {
    ALLOCATOR_PROPERTIES Want{2, 100, C.Align, 0}, Got{};
    EXPECT_EQ(Allocator->SetProperties(&Want, &Got), C.Expected) << C.Align;
  }
  EXPECT_EQ(Allocator->SetProperties(nullptr, nullptr), E_POINTER);

  // Each buffer starts aligned, with its prefix before it and clear of the
  // buffer before.
  ALLOCATOR_PROPERTIES Want{4, 100, 64, 8}, Got{};
  ASSERT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
  EXPECT_GE(Got.cbBuffer, 100);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  // Properties are frozen once the memory is committed, even when the request repeats the one
  // already in force.
  EXPECT_EQ(Allocator->SetProperties(&Want, &Got), VFW_E_ALREADY_COMMITTED);
  IMediaSample *Samples[4] = {};
  std::vector<uintptr_t> Starts;
  for (IMediaSample *&S : Samples) {
    // The pool holds four buffers, so these four calls find one each and do not block, although no
    // flag forbids waiting.
    ASSERT_EQ(Allocator->GetBuffer(&S, nullptr, nullptr, 0), S_OK);
    BYTE *Data = nullptr;
    S->GetPointer(&Data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Data) % 64, 0u);
    EXPECT_GE(S->GetSize(), 100);
    Starts.push_back(reinterpret_cast<uintptr_t>(Data));
  }
  // Samples may leave the pool in any order, so the starts are sorted before neighbours are
  // compared. 100 data bytes and 8 prefix bytes need 108, which the 64-byte alignment stretches to
  // at least 128.
  std::sort(Starts.begin(), Starts.end());
  for (size_t I = 1; I < Starts.size(); ++I)
    EXPECT_GE(Starts[I] - Starts[I - 1], 100u + 8u);
  IMediaSample *More = nullptr;
  // All four samples are out, so without AM_GBF_NOWAIT this call would block the very thread that
  // has to release them.
  EXPECT_EQ(Allocator->GetBuffer(&More, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

  // Decommitted with samples out: they stay valid until they come back.
  EXPECT_EQ(Allocator->Decommit(), S_OK);
  EXPECT_EQ(Allocator->GetBuffer(&More, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
  // Decommitting is not enough to change the layout while samples still point into the old memory.
  EXPECT_EQ(Allocator->SetProperties(&Want, &Got), VFW_E_BUFFERS_OUTSTANDING);
  BYTE *Data = nullptr;
  Samples[0]->GetPointer(&Data);
  // Touches all 100 requested bytes, so that memory freed at Decommit rather than after the last
  // release can show up.
  std::memset(Data, 0xAB, 100);
  for (IMediaSample *S : Samples)
    S->Release();
  EXPECT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
  Allocator->Release();
  // The count covers samples as well as the allocator, so one unbalanced reference above makes
  // this fail.
  EXPECT_EQ(tavisk::com::liveObjects(), 0);
}

// The outcome does not depend on timing. If the thread is already waiting, Decommit must wake it;
// if it arrives later, it finds the allocator decommitted. Both ways GetBuffer returns
// VFW_E_NOT_COMMITTED, so no sleep is needed to line the threads up.
TEST(Allocator, DecommitReleasesAWaitingGetBuffer) {
  IMemAllocator *Allocator = newAllocator();
  ALLOCATOR_PROPERTIES Want{1, 16, 1, 0}, Got{};
  ASSERT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Held = nullptr;
  // Takes the only buffer, so the second GetBuffer has nothing to return and must wait.
  ASSERT_EQ(Allocator->GetBuffer(&Held, nullptr, nullptr, 0), S_OK);
  HRESULT Waited = S_OK;
  std::thread Waiter([&] {
    IMediaSample *Sample = nullptr;
    Waited = Allocator->GetBuffer(&Sample, nullptr, nullptr, 0);
  });
  Allocator->Decommit();
  // The join comes before Waited is read, which makes the plain variable safe to share between the
  // two threads.
  Waiter.join();
  EXPECT_EQ(Waited, VFW_E_NOT_COMMITTED);
  Held->Release();
  Allocator->Release();
}

TEST(Sample, TimesLengthsAndProperties) {
  IMemAllocator *Allocator = newAllocator();
  ALLOCATOR_PROPERTIES Want{1, 32, 1, 0}, Got{};
  ASSERT_EQ(Allocator->SetProperties(&Want, &Got), S_OK);
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Sample = nullptr;
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);

  REFERENCE_TIME Start = 0, End = 0;
  EXPECT_EQ(Sample->GetTime(&Start, &End), VFW_E_SAMPLE_TIME_NOT_SET);
  // A start without an end is legal: GetTime then succeeds with VFW_S_NO_STOP_TIME instead of
  // S_OK.
  REFERENCE_TIME Five = 5;
  Sample->SetTime(&Five, nullptr);
  EXPECT_EQ(Sample->GetTime(&Start, &End), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(Start, 5);
  // The length may be 0 to 32 here, the buffer size itself included; 33 and -1 fall just outside
  // or below the range.
  EXPECT_EQ(Sample->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(Sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(Sample->SetActualDataLength(32), S_OK);

  // The stream ID and an attached media type travel through the properties.
  IMediaSample2 *Sample2 = nullptr;
  ASSERT_EQ(Sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&Sample2)), S_OK);
  CMediaType Type = videoType(MEDIASUBTYPE_YUY2, 8, 8);
  AM_SAMPLE2_PROPERTIES Props{};
  // Reads the current properties first, so the fields not changed below go back with the values
  // the sample already has.
  ASSERT_EQ(Sample2->GetProperties(sizeof Props, reinterpret_cast<BYTE *>(&Props)), S_OK);
  Props.dwStreamId = AM_STREAM_CONTROL;
  // The type-changed flag marks pMediaType as meaningful, and the splice point flag is what
  // IsSyncPoint reports.
  Props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED | AM_SAMPLE_SPLICEPOINT;
  Props.pMediaType = &Type;
  Props.lActual = 10;
  // The size passed stops short of pbBuffer, so only the fields before it are offered and the
  // buffer pointer and size stay out of the call.
  ASSERT_EQ(Sample2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), reinterpret_cast<BYTE *>(&Props)),
            S_OK);
  AM_SAMPLE2_PROPERTIES Back{};
  ASSERT_EQ(Sample2->GetProperties(sizeof Back, reinterpret_cast<BYTE *>(&Back)), S_OK);
  EXPECT_EQ(Back.dwStreamId, DWORD(AM_STREAM_CONTROL));
  EXPECT_EQ(Back.lActual, 10);
  EXPECT_EQ(Sample->IsSyncPoint(), S_OK);
  AM_MEDIA_TYPE *Attached = nullptr;
  // GetMediaType hands out a copy that belongs to the caller, hence the DeleteMediaType below.
  ASSERT_EQ(Sample->GetMediaType(&Attached), S_OK);
  EXPECT_EQ(Attached->subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(CMediaType(*Attached), Type);
  DeleteMediaType(Attached);
  // 99 exceeds the 32-byte buffer, so the properties route must enforce the same limit as
  // SetActualDataLength.
  Props.lActual = 99;
  EXPECT_EQ(Sample2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), reinterpret_cast<BYTE *>(&Props)),
            VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(Sample2->SetProperties(4, reinterpret_cast<BYTE *>(&Props)), E_INVALIDARG);
  Sample2->Release();

  // Back in the pool, a sample forgets its flags and type.
  Sample->Release();
  // The pool has a single buffer, so this is the same sample again and leftovers from its last use
  // would be visible.
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(Sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(Sample->GetMediaType(&Attached), S_FALSE);
  Sample->Release();
  Allocator->Decommit();
  Allocator->Release();
}

TEST(MediaType, CopiesAndPartialMatches) {
  CMediaType Full = videoType(MEDIASUBTYPE_YUY2, 4, 4);
  CMediaType Copy = Full;
  EXPECT_EQ(Copy, Full);
  // Equal content in separate format blocks: each object frees its own, so a shared pointer would
  // be freed twice.
  EXPECT_NE(Copy.Format(), Full.Format());
  CMediaType Partial(&MEDIATYPE_Video);
  EXPECT_TRUE(Partial.IsPartiallySpecified());
  // A field left unset matches anything. Once the subtype is set to UYVY it has to agree, and the
  // YUY2 type no longer matches.
  EXPECT_TRUE(Partial.MatchesPartial(&Full));
  Partial.SetSubtype(&MEDIASUBTYPE_UYVY);
  EXPECT_FALSE(Partial.MatchesPartial(&Full));
  AM_MEDIA_TYPE *Made = CreateMediaType(&Full);
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->cbFormat, sizeof(VIDEOINFOHEADER));
  DeleteMediaType(Made);
  EXPECT_EQ(CopyMediaType(nullptr, &Full), E_POINTER);
}

TEST(ErrorText, KnownCodesAndCutting) {
  char Text[MAX_ERROR_TEXT_LEN];
  EXPECT_GT(AMGetErrorText(VFW_E_NOT_CONNECTED, Text, sizeof Text), 0u);
  EXPECT_STREQ(Text, "The operation cannot be performed because the pins are not connected.");
  char Short[8];
  // The result counts characters without the terminator: a buffer of 8 holds 7 characters and the
  // closing zero. Codes without a text and null buffers give 0.
  EXPECT_EQ(AMGetErrorText(VFW_E_NOT_CONNECTED, Short, sizeof Short), 7u);
  EXPECT_STREQ(Short, "The ope");
  EXPECT_EQ(AMGetErrorText(HRESULT(0x80041234), Text, sizeof Text), 0u);
  EXPECT_EQ(AMGetErrorText(VFW_E_NOT_CONNECTED, nullptr, 10), 0u);
}

using Registration = GraphTest;

// Reads one value below HKEY_CLASSES_ROOT as text; a null Name reads the key's default value. An
// absent key or value, or one over 512 bytes, comes back as "<missing>", so a failed comparison
// still prints something readable.
std::string classesRoot(const std::string &Key, const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return "<missing>";
  BYTE Value[512];
  DWORD Size = sizeof Value, Type = 0;
  LONG Error = RegQueryValueEx(Handle, Name, nullptr, &Type, Value, &Size);
  RegCloseKey(Handle);
  if (Error != ERROR_SUCCESS)
    return "<missing>";
  // Numbers are printed in decimal, so a merit of 0x200000 reads "dword 2097152".
  if (Type == REG_DWORD)
    return "dword " + std::to_string(*reinterpret_cast<DWORD *>(Value));
  // The stored size may include a terminator or lack one; strnlen copes with both and stays inside
  // the bytes read.
  return std::string(reinterpret_cast<char *>(Value), strnlen(reinterpret_cast<char *>(Value), Size));
}

TEST_F(Registration, TheModuleWritesItsClassesAndFilters) {
  const std::string Clsid = "CLSID\\{E436EBB3-524F-11CE-9F53-0020AF0BA770}";
  EXPECT_EQ(classesRoot(Clsid, nullptr), "Filter Graph");
  EXPECT_EQ(classesRoot(Clsid + "\\InprocServer32", "ThreadingModel"), "Both");
  const std::string Null = "CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
                           "{C1F400A4-3F08-11D3-9F0B-006008039E37}";
  struct Row {
    std::string Key;
    const char *Name;
    std::string Value;
  } Rows[] = {
      {Null, "FriendlyName", "Null Renderer"},
      {Null, "CLSID", "{C1F400A4-3F08-11D3-9F0B-006008039E37}"},
      {Null, "Merit", "dword 2097152"},
      {Null + "\\Pins\\In", "Direction", "dword 0"},
      {Null + "\\Pins\\In", "Rendered", "dword 1"},
      {Null + "\\Pins\\In\\Types\\0", "MajorType", "{00000000-0000-0000-0000-000000000000}"},
  };
  for (const Row &R : Rows)
    EXPECT_EQ(classesRoot(R.Key, R.Name), R.Value) << R.Key << " " << R.Name;

  // The mapper writes and removes registrations of its own.
  IFilterMapper2 *Mapper = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void **>(&Mapper)),
            S_OK);
  REGPINTYPES Type = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
  REGFILTERPINS2 Pin{REG_PINFLAG_B_OUTPUT, 1, 1, &Type, 0, nullptr, nullptr};
  REGFILTER2 Filter{};
  // Version 2 selects the REGFILTERPINS2 array set below.
  Filter.dwVersion = 2;
  Filter.dwMerit = MERIT_UNLIKELY;
  Filter.cPins2 = 1;
  Filter.rgPins2 = &Pin;
  // No category is given, so the entry is expected under the legacy filter category, where the
  // loop below looks.
  ASSERT_EQ(Mapper->RegisterFilter(CLSID_TestNumberedSource, "Numbers", nullptr, nullptr, nullptr, &Filter), S_OK);
  bool Found = false;
  for (const RegisteredFilter &R : readFilterRegistrations(CLSID_LegacyAmFilterCategory)) {
    if (R.Clsid != CLSID_TestNumberedSource)
      continue;
    // Without this flag the test would pass when the filter is not listed, since the checks in the
    // loop would not run.
    Found = true;
    EXPECT_EQ(R.Name, "Numbers");
    EXPECT_EQ(R.Merit, DWORD(MERIT_UNLIKELY));
    ASSERT_EQ(R.Pins.size(), 1u);
    EXPECT_TRUE(R.Pins[0].Output);
    ASSERT_EQ(R.Pins[0].Types.size(), 1u);
    EXPECT_EQ(R.Pins[0].Types[0].Sub, MEDIASUBTYPE_PCM);
  }
  EXPECT_TRUE(Found);
  Filter.dwVersion = 3;
  EXPECT_EQ(Mapper->RegisterFilter(CLSID_TestNumberedSource, "Numbers", nullptr, nullptr, nullptr, &Filter),
            E_INVALIDARG);
  EXPECT_EQ(Mapper->RegisterFilter(CLSID_TestNumberedSource, "Numbers", nullptr, nullptr, nullptr, nullptr), E_POINTER);
  // Takes the entry away again, and the loop after it confirms that the listing no longer has it.
  ASSERT_EQ(Mapper->UnregisterFilter(nullptr, nullptr, CLSID_TestNumberedSource), S_OK);
  for (const RegisteredFilter &R : readFilterRegistrations(CLSID_LegacyAmFilterCategory))
    EXPECT_NE(R.Clsid, CLSID_TestNumberedSource);
  Mapper->Release();
}

TEST_F(Registration, PinsRefuseWhatDoesNotFit) {
  IBaseFilter *Source = add(asFilter(new NumberedSource(3, videoType(MEDIASUBTYPE_YUY2, 8, 8))), "Source");
  IBaseFilter *Renderer = add(asFilter(new RecordingRenderer), "Recorder");
  IPin *Out = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Renderer, PINDIR_INPUT);
  // Same subtype but another picture size: the source accepts its own 8 by 8 type alone.
  CMediaType Other = videoType(MEDIASUBTYPE_YUY2, 16, 16);
  EXPECT_EQ(Graph->ConnectDirect(Out, In, &Other), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(Graph->ConnectDirect(Out, Out, nullptr), VFW_E_CIRCULAR_GRAPH);
  EXPECT_EQ(Graph->ConnectDirect(In, Out, nullptr), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(Graph->ConnectDirect(nullptr, In, nullptr), E_POINTER);
  EXPECT_EQ(In->Disconnect(), S_FALSE);
  // A deliberately bad pointer value proves that ConnectedTo clears its output even when it fails.
  IPin *Peer = reinterpret_cast<IPin *>(1);
  EXPECT_EQ(In->ConnectedTo(&Peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(Peer, nullptr);
  ASSERT_EQ(Graph->ConnectDirect(Out, In, nullptr), S_OK);
  // Connected pins keep their connection while the graph runs.
  ASSERT_EQ(Control->Pause(), S_OK);
  EXPECT_EQ(In->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(Graph->ConnectDirect(Out, In, nullptr), VFW_E_NOT_STOPPED);
  Control->Stop();
  // Each pin drops its own side of the connection, so both ends must be disconnected, and only
  // after the stop.
  EXPECT_EQ(In->Disconnect(), S_OK);
  EXPECT_EQ(Out->Disconnect(), S_OK);
  Out->Release();
  In->Release();
}

} // namespace
} // namespace tavisk::dshow::test
