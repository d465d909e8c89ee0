// The filter as the player and the splitter see it: its class and
// registration, its interfaces, its pin's types and connection, names, and
// the source-control calls by mode.
#include "netsrc_fixture.h"

#include "platform/dshow/base/filter_registry.h"

#include <cstring>

namespace netsrc::test {
namespace {

// Drives the source filter both as a COM client would and directly through the object that
// makeFilter returns. The common path is to write a file, make a filter, set its source mode, load
// a name, take the pin, and then ask for the length or read through it. Mode, loaded name and
// connect phase are state of the filter, so the table-driven tests that load a name make a fresh
// filter per case. Objects obtained by CoCreateInstance or QueryInterface are released by the test
// that asked for them.
class FilterTest : public NetSourceTest {};

// Appends the whole of Text Times over, which the fill constructor of std::string cannot do for a
// letter of more than one byte: the two-byte letter repeated 128 times gives 256 bytes. Zero or a
// negative count gives an empty string.
std::string repeat(const std::string &Text, int Times) {
  std::string Out;
  for (int I = 0; I < Times; ++I)
    Out += Text;
  return Out;
}

TEST_F(FilterTest, MachineSetUpRegistersTheFilter) {
  IBaseFilter *Filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_NetSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  CLSID Clsid{};
  EXPECT_EQ(Filter->GetClassID(&Clsid), S_OK);
  EXPECT_EQ(Clsid, CLSID_NetSourceFilter);
  Filter->Release();

  const auto Filters = tavisk::dshow::readFilterRegistrations(CLSID_LegacyAmFilterCategory);
  // Points into Filters, so that list must outlive it and stay unchanged. It remains null when no
  // entry has the class identifier, which the assertion stops on before the first dereference.
  const tavisk::dshow::RegisteredFilter *Mine = nullptr;
  for (const auto &F : Filters)
    if (F.Clsid == CLSID_NetSourceFilter)
      Mine = &F;
  ASSERT_NE(Mine, nullptr);
  EXPECT_EQ(Mine->Name, "Corvane Vidmora Source Filter");
  EXPECT_EQ(Mine->Merit, 0x00400000u);
  ASSERT_EQ(Mine->Pins.size(), 1u);
  const auto &Pin = Mine->Pins[0];
  EXPECT_EQ(Pin.Name, "Output");
  EXPECT_TRUE(Pin.Output);
  EXPECT_FALSE(Pin.Rendered || Pin.Zero || Pin.Many);
  ASSERT_EQ(Pin.Types.size(), 1u);
  EXPECT_EQ(Pin.Types[0].Major, MEDIATYPE_Stream);
  // The registration names no subtype, while the connected pin is stricter: PinMediaTypes shows
  // CheckMediaType turning GUID_NULL down.
  EXPECT_EQ(Pin.Types[0].Sub, GUID_NULL);

  // The page the filter names can be made.
  IUnknown *Page = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_NetSourcePropertyPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void **>(&Page)),
            S_OK);
  Page->Release();
}

TEST_F(FilterTest, InterfaceAnswers) {
  IUnknown *Filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_NetSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  struct Case {
    const char *Name;
    const IID *Iid;
    HRESULT Result;
  } Cases[] = {
      {"IFileSourceFilter", &IID_IFileSourceFilter, S_OK},
      {"IMediaFilter", &IID_IMediaFilter, S_OK},
      {"ISourceControl", &IID_ISourceControl, S_OK},
      {"ISourceControl2", &IID_ISourceControl2, S_OK},
      {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, S_OK},
      {"IBaseFilter", &IID_IBaseFilter, S_OK},
      {"IPersist", &IID_IPersist, S_OK},
      {"IAMovieSetup", &IID_IAMovieSetup, S_OK},
      {"IAsyncReader (the pin's)", &IID_IAsyncReader, E_NOINTERFACE},
      {"IMediaSeeking (the splitter's)", &IID_IMediaSeeking, E_NOINTERFACE},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    // Starts null so that a refused query leaves nothing to release; a granted one carries a
    // reference that is given back at once.
    IUnknown *Answer = nullptr;
    EXPECT_EQ(Filter->QueryInterface(*C.Iid, reinterpret_cast<void **>(&Answer)), C.Result);
    if (Answer)
      Answer->Release();
  }
  // IMediaFilter is answered with the IBaseFilter interface.
  IUnknown *Media = nullptr, *Base = nullptr;
  Filter->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Media));
  Filter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&Base));
  // Equal addresses show that one interface pointer serves both identifiers. Each query still
  // added its own reference, hence the two releases.
  EXPECT_EQ(Media, Base);
  Media->Release();
  Base->Release();

  ISpecifyPropertyPages *Pages = nullptr;
  ASSERT_EQ(Filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void **>(&Pages)), S_OK);
  CAUUID Named{};
  ASSERT_EQ(Pages->GetPages(&Named), S_OK);
  ASSERT_EQ(Named.cElems, 1u);
  EXPECT_EQ(Named.pElems[0], CLSID_NetSourcePropertyPage);
  // The page array belongs to the caller and comes from the COM task allocator. It is freed after
  // its element has been compared, separately from the interface reference.
  CoTaskMemFree(Named.pElems);
  Pages->Release();
  Filter->Release();
}

TEST_F(FilterTest, PinMediaTypes) {
  CNetSourceFilter *Filter = makeFilter();
  EXPECT_EQ(Filter->GetPinCount(), 1);
  EXPECT_EQ(Filter->GetPin(1), nullptr);
  CNetSourcePin *Pin = pinOf(Filter);
  ASSERT_NE(Pin, nullptr);
  EXPECT_EQ(Pin->Name(), "Output");

  CMediaType Type;
  ASSERT_EQ(Pin->GetMediaType(0, &Type), S_OK);
  EXPECT_EQ(*Type.Type(), MEDIATYPE_Stream);
  EXPECT_EQ(*Type.Subtype(), MEDIASUBTYPE_MPEG1System);
  EXPECT_EQ(Type.GetSampleSize(), 512u);
  EXPECT_TRUE(Type.IsTemporalCompressed());
  ASSERT_EQ(Pin->GetMediaType(1, &Type), S_OK);
  EXPECT_EQ(*Type.Subtype(), MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(Type.GetSampleSize(), 1u);
  EXPECT_TRUE(Type.IsTemporalCompressed());
  // Running off the end of the list is a success code and a negative index is an error, so a
  // caller that enumerates types must compare with S_OK; SUCCEEDED would accept index 2 as a type.
  EXPECT_EQ(Pin->GetMediaType(2, &Type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Pin->GetMediaType(-1, &Type), E_INVALIDARG);

  struct Case {
    const GUID *Major;
    const GUID *Sub;
    HRESULT Result;
  } Cases[] = {
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System, S_OK},
      {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM, S_OK},
      {&MEDIATYPE_Stream, &GUID_NULL, S_FALSE},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_PROGRAM, S_FALSE},
  };
  for (const Case &C : Cases) {
    CMediaType Asked(C.Major);
    Asked.SetSubtype(C.Sub);
    // A refused type is answered with S_FALSE, which also passes SUCCEEDED, so the exact value is
    // compared.
    EXPECT_EQ(Pin->CheckMediaType(&Asked), C.Result);
  }
  EXPECT_EQ(Pin->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
}

TEST_F(FilterTest, CompleteConnectEndsTheConnectPhaseEvenWithoutTheReader) {
  writeFile("C:\\one.mpg", mpegBytes(Mpeg2Rate10000, 20000));
  // The pin remembers whether its reader interface was asked for, and that decides what
  // CompleteConnect returns. A new filter per round keeps the second round's query from affecting
  // the first round's case.
  for (bool AskForReader : {false, true}) {
    SCOPED_TRACE(AskForReader);
    CNetSourceFilter *Filter = makeFilter();
    ASSERT_EQ(Filter->SetSourceMode(LocalFiles), S_OK);
    ASSERT_EQ(Filter->Load("C:\\one.mpg", nullptr), S_OK);
    CNetSourcePin *Pin = pinOf(Filter);
    LONGLONG Total = 0, Available = 0;
    ASSERT_EQ(Pin->Length(&Total, &Available), S_OK);
    EXPECT_EQ(Total, 20000);
    EXPECT_EQ(Available, 20000);

    // In the connect phase, the last bytes are the synthetic tail.
    uint8_t Tail[4096];
    // The read starts at 15,904 and ends exactly at 20,000, the stated length; ending there is
    // what selects the tail.
    ASSERT_EQ(Pin->SyncRead(20000 - 4096, 4096, Tail), S_OK);
    // The final four bytes are the MPEG program end code. They contain zeros, so the comparison
    // gives a length and does not treat them as text.
    EXPECT_EQ(0, std::memcmp(Tail + 4092, "\x00\x00\x01\xB9", 4));

    if (AskForReader) {
      IAsyncReader *Reader = nullptr;
      ASSERT_EQ(Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader)), S_OK);
      // Asking is what counts: the reference is dropped before CompleteConnect, which still
      // succeeds.
      Reader->Release();
    }
    // Both outcomes end the connect phase. The same read is repeated below and now has to match
    // the file, even after VFW_E_NO_TRANSPORT.
    EXPECT_EQ(Pin->CompleteConnect(nullptr), AskForReader ? S_OK : VFW_E_NO_TRANSPORT);
    ASSERT_EQ(Pin->SyncRead(20000 - 4096, 4096, Tail), S_OK);
    const std::vector<uint8_t> Real = mpegBytes(Mpeg2Rate10000, 20000);
    EXPECT_EQ(0, std::memcmp(Tail, Real.data() + 20000 - 4096, 4096)) << "the file's own bytes";
  }
}

TEST_F(FilterTest, NamesAreUtf8OfAtMost260Bytes) {
  // Host file names stop at 255 bytes: the long names go through folders.
  const std::string Folder = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
  // CreateDirectory makes one level at a time, so the parent comes first. Its path is the first
  // 123 bytes: 3 for the drive and 120 letters.
  ASSERT_TRUE(CreateDirectory(Folder.substr(0, 123).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectory(Folder.c_str(), nullptr));
  // The folder is 3 + 120 + 1 + 120 = 244 bytes; a separator, 11 letters and the 4-byte extension
  // bring the name to 260.
  const std::string Name260 = Folder + "\\" + std::string(11, 'c') + ".mpg";
  ASSERT_EQ(Name260.size(), 260u);
  writeFile(Name260, mpegBytes(Mpeg2Rate10000, 8192));
  // The limit counts bytes, not letters: 3 + 128 * 2 + 1 = 260 is accepted with 132 letters, and 3
  // + 129 * 2 = 261 is refused with the same number.
  struct Case {
    const char *What;
    std::string Name;
    // The refusals 206 and 123 are positive values, which SUCCEEDED would take for success, so
    // they must be compared exactly.
    HRESULT Result;
  } Cases[] = {
      {"260 bytes", Name260, S_OK},
      {"261 bytes", Folder + "\\" + std::string(12, 'c') + ".mpg", 206},
      {"260 bytes in two-byte letters", "C:\\" + repeat("\xC3\xA9", 128) + "a", S_OK},
      {"261 bytes in two-byte letters", "C:\\" + repeat("\xC3\xA9", 129), 206},
      {"a lone continuation byte", "C:\\a\x80.mpg", 123},
      {"a cut sequence at the end", "C:\\a\xC3", 123},
      {"an overlong slash", "C:\\\xC0\xAF.mpg", 123},
      {"a surrogate", "C:\\\xED\xA0\x80.mpg", 123},
      {"two-byte letters", "C:\\\xC3\xA9t\xC3\xA9.mpg", S_OK},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    CNetSourceFilter *Filter = makeFilter();
    Filter->SetSourceMode(LocalFiles);
    // The names in two-byte letters have no file behind them and still give S_OK: the result
    // judges the name, not whether it opened.
    EXPECT_EQ(Filter->Load(C.Name.c_str(), nullptr), C.Result);
    EXPECT_EQ(Filter->AddFile(C.Name.c_str()), C.Result);
    LPOLESTR Current = nullptr;
    EXPECT_EQ(Filter->GetCurFile(&Current, nullptr), S_OK);
    // A name too long is not kept; one that is not text is kept as given
    // but opens nothing.
    if (C.Result == 206) {
      EXPECT_EQ(Current, nullptr);
    } else {
      ASSERT_NE(Current, nullptr);
      EXPECT_EQ(std::string(Current), C.Name);
      CoTaskMemFree(Current);
    }
  }
  // The 260-byte name opened its file.
  CNetSourceFilter *Filter = makeFilter();
  Filter->SetSourceMode(LocalFiles);
  ASSERT_EQ(Filter->Load(Cases[0].Name.c_str(), nullptr), S_OK);
  LONGLONG Total = 0, Available = 0;
  // Since S_OK from Load does not prove that a file was opened, the length is what shows it.
  pinOf(Filter)->Length(&Total, &Available);
  EXPECT_EQ(Total, 8192);
}

TEST_F(FilterTest, GetCurFile) {
  CNetSourceFilter *Filter = makeFilter();
  EXPECT_EQ(Filter->GetCurFile(nullptr, nullptr), E_POINTER);
  // A value that is neither null nor a usable pointer, so that finding null afterwards proves the
  // call wrote it. The fill of Type below serves the same end.
  LPOLESTR Name = reinterpret_cast<LPOLESTR>(1);
  AM_MEDIA_TYPE Type;
  std::memset(&Type, 0x5A, sizeof Type);
  EXPECT_EQ(Filter->GetCurFile(&Name, &Type), S_OK);
  EXPECT_EQ(Name, nullptr) << "nothing loaded";
  EXPECT_EQ(Type.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(Type.subtype, GUID_NULL);
  EXPECT_EQ(Type.pbFormat, nullptr);
  EXPECT_EQ(Type.cbFormat, 0u);

  Filter->SetSourceMode(BuiltInClip);
  ASSERT_EQ(Filter->Load("SAMPLE", nullptr), S_OK);
  // The type argument may be null, unlike the name argument, whose absence gave E_POINTER above.
  ASSERT_EQ(Filter->GetCurFile(&Name, nullptr), S_OK);
  EXPECT_STREQ(Name, "SAMPLE");
  CoTaskMemFree(Name);
}

// Unknown modes, and sources whose name does not open, fail every read; their
// size is 0 (a capsule that did not open shows 1, as its source always has).
TEST_F(FilterTest, ModesWithoutASourceFailEveryRead) {
  writeFile("C:\\one.mpg", mpegBytes(Mpeg2Rate10000, 8192));
  // Modes 0, 3, 6 and -1 are given the file just written, so a missing file cannot be why their
  // reads fail.
  const struct {
    LONG Mode;
    const char *Name;
    LONGLONG Total;
  } Cases[] = {{0, "C:\\one.mpg", 0}, {2, "127.0.0.1:12", 0}, {3, "C:\\one.mpg", 1},
               {4, "127.0.0.1:0", 0},   {6, "C:\\one.mpg", 0},  {-1, "C:\\one.mpg", 0}};
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Mode);
    CNetSourceFilter *Filter = makeFilter();
    Filter->SetSourceMode(C.Mode);
    EXPECT_EQ(Filter->Load(C.Name, nullptr), S_OK);
    CNetSourcePin *Pin = pinOf(Filter);
    // Set to -1 so that a total of 0 has to come from the call.
    LONGLONG Total = -1, Available = -1;
    EXPECT_EQ(Pin->Length(&Total, &Available), S_OK);
    EXPECT_EQ(Total, C.Total);
    EXPECT_EQ(Available, C.Total);
    uint8_t Buffer[16];
    // Load and Length both report success for these modes; the failure first shows here, as
    // S_FALSE and not as an error code.
    EXPECT_EQ(Pin->SyncRead(0, 16, Buffer), S_FALSE);
  }
}

TEST_F(FilterTest, SourceControlReachesOnlyTheActiveMode) {
  writeFile("C:\\one.mpg", mpegBytes(Mpeg2Rate10000, 10000));
  writeFile("C:\\two.mpg", mpegBytes(Mpeg2Rate10000, 5000));
  // Values no source would report. The control calls return S_OK in each mode tried, so an
  // unchanged output is the sign that a call did not apply.
  const LONGLONG Untouched = -77;
  const double UntouchedSeconds = -7.5;
  struct Case {
    LONG Mode;
    LONGLONG Bytes; // from GetLength; Untouched when it does not apply
  } Cases[] = {{LocalFiles, 15000}, {BuiltInClip, Untouched}, {LiveSocket, Untouched}, {7, Untouched}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Mode);
    CNetSourceFilter *Filter = makeFilter();
    ISourceControl2 *Control = Filter;
    Control->SetSourceMode(C.Mode);
    Control->SetGrowing(0);
    // The result is left unchecked because the same name goes to modes it does not suit.
    Filter->Load("C:\\one.mpg", nullptr);
    EXPECT_EQ(Control->AddFile("C:\\two.mpg"), S_OK);
    // Accepted in local-file mode too, yet without effect there: GetLength still gives 10,000 +
    // 5,000 = 15,000 bytes, not 1.
    EXPECT_EQ(Control->SetLength(1, 2), S_OK);
    EXPECT_EQ(Control->SetHold(1), S_OK);
    EXPECT_EQ(Control->SetLiveStreamType(1), S_OK);
    EXPECT_EQ(Control->SetReencodeNotifyWindow(5), S_OK);
    LONGLONG Total = 0, Available = 0;
    pinOf(Filter)->Length(&Total, &Available); // as the splitter does first
    LONGLONG Bytes = Untouched;
    double Seconds = UntouchedSeconds;
    EXPECT_EQ(Control->GetLength(&Bytes, &Seconds), S_OK);
    EXPECT_EQ(Bytes, C.Bytes);
    if (C.Bytes == Untouched)
      EXPECT_EQ(Seconds, UntouchedSeconds);
    else
      EXPECT_DOUBLE_EQ(Seconds, 15000.0 / 50 / 10000);
    for (auto Get : {&ISourceControl::GetLiveClock, &ISourceControl::GetLiveBuffered}) {
      // Reset before each call, since GetLength has overwritten both values in local-file mode.
      Bytes = Untouched;
      Seconds = UntouchedSeconds;
      EXPECT_EQ((Control->*Get)(&Bytes, &Seconds), S_OK);
      EXPECT_EQ(Bytes, Untouched);
      EXPECT_EQ(Seconds, UntouchedSeconds);
    }
  }
}

// Requests through samples, as the splitter makes them.
TEST_F(FilterTest, SampleRequestsAreCutAtTheEnd) {
  writeFile("C:\\one.mpg", mpegBytes(Mpeg2Rate10000, 6244));
  CNetSourceFilter *Filter = makeFilter();
  Filter->SetSourceMode(LocalFiles);
  ASSERT_EQ(Filter->Load("C:\\one.mpg", nullptr), S_OK);
  CNetSourcePin *Pin = pinOf(Filter);
  IAsyncReader *Reader = nullptr;
  // Has to come before CompleteConnect, which otherwise answers VFW_E_NO_TRANSPORT.
  ASSERT_EQ(Pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&Reader)), S_OK);
  Reader->Release();
  ASSERT_EQ(Pin->CompleteConnect(nullptr), S_OK);

  ALLOCATOR_PROPERTIES Want{2, 4096, 0, 0}, Got{};
  IMemAllocator *Allocator = nullptr;
  ASSERT_EQ(Pin->RequestAllocator(nullptr, &Want, &Allocator), S_OK);
  ASSERT_EQ(Allocator->GetProperties(&Got), S_OK);
  // An alignment of 0 was asked for; the pin's allocator settles on 1.
  EXPECT_EQ(Got.cbAlign, 1);
  // GetBuffer hands out samples only from a committed allocator.
  ASSERT_EQ(Allocator->Commit(), S_OK);
  IMediaSample *Sample = nullptr;
  ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);

  // Sample times carry byte positions multiplied by UNITS. This asks for bytes 4,096 to 8,192 of a
  // 6,244-byte file, so 2,148 bytes come back.
  REFERENCE_TIME Start = 4096 * UNITS, Stop = 8192 * UNITS;
  Sample->SetTime(&Start, &Stop);
  ASSERT_EQ(Pin->Request(Sample, 42), S_OK);
  IMediaSample *Back = nullptr;
  DWORD_PTR User = 0;
  EXPECT_EQ(Pin->WaitForNext(INFINITE, &Back, &User), S_OK);
  // The very sample that was queued returns, with its user value. It is released once, at the end,
  // under its first name.
  EXPECT_EQ(Back, Sample);
  EXPECT_EQ(User, 42u);
  EXPECT_EQ(Sample->GetActualDataLength(), 6244 - 4096);
  Sample->GetTime(&Start, &Stop);
  EXPECT_EQ(Stop, 6244 * UNITS) << "the stop time says where the stream ends";
  BYTE *Data = nullptr;
  Sample->GetPointer(&Data);
  const std::vector<uint8_t> Real = mpegBytes(Mpeg2Rate10000, 6244);
  EXPECT_EQ(0, std::memcmp(Data, Real.data() + 4096, 6244 - 4096));

  // A sample whose times name more than its buffer is refused.
  Start = 0;
  // 5,000 bytes against a 4,096-byte buffer.
  Stop = 5000 * UNITS;
  Sample->SetTime(&Start, &Stop);
  EXPECT_EQ(Pin->Request(Sample, 0), VFW_E_BUFFER_OVERFLOW);
  // The refused request was not queued, so a wait of zero finds nothing and times out.
  EXPECT_EQ(Pin->WaitForNext(0, &Back, &User), VFW_E_TIMEOUT);

  // The sample goes back to its allocator first; the allocator is then decommitted and released.
  Sample->Release();
  Allocator->Decommit();
  Allocator->Release();
}

} // namespace
} // namespace netsrc::test
