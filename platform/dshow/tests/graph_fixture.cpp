/*
 * Gives each graph test its own environment and undoes it afterwards. SetUp goes from the
 * temporary root through drives, COM and module registration to the graph, each step resting on
 * the earlier ones. Filters that tests pass to add are held in Added until TearDown, which stops
 * the graph before it releases anything.
 */
#include "graph_fixture.h"

#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/testing/temp_root.h"

#include <cstdlib>
#include <filesystem>

namespace tavisk::dshow::test {

// The Z: prefix makes a drive path of the host path, so /x/a.so loads as Z:/x/a.so. A module
// without the export gives E_FAIL, a failed load the Win32 error as an HRESULT.
HRESULT GraphTest::registerModule(const std::string &HostPath) {
  HMODULE Module = LoadLibrary(("Z:" + HostPath).c_str());
  if (!Module)
    return HRESULT_FROM_WIN32(GetLastError());
  auto Register = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void *>(GetProcAddress(Module, "DllRegisterServer")));
  HRESULT Result = Register ? Register() : E_FAIL;
  FreeLibrary(Module);
  return Result;
}

void GraphTest::SetUp() {
  std::string Template = (std::filesystem::temp_directory_path() / "dshow-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, and Root is set only from
  // the finished name.
  ASSERT_NE(mkdtemp(Template.data()), nullptr);
  Root = Template;
  tavisk::kernel::test::silenceSound(Root);
  setenv("TAVISK_ROOT", Root.c_str(), 1);
  tavisk::kernel::resetMachineRootForTests();
  ASSERT_EQ(tavisk::kernel::writeDefaultDrives(), DWORD(ERROR_SUCCESS));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(registerModule(std::string(TAVISK_BIN_DIR) + "/dshowgraph.so"), S_OK);
  ASSERT_EQ(registerModule(std::string(DSHOW_TEST_MODULE_DIR) + "/dshow_test_transform.so"), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void **>(&Graph)),
            S_OK);
  Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&Control));
  Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void **>(&Events));
  Graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&Seeking));
  Graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&Filter));
  ASSERT_TRUE(Control && Events && Seeking && Filter);
}

void GraphTest::TearDown() {
  // TearDown also runs after a SetUp that failed halfway, so each pointer may still be null.
  if (Control)
    Control->Stop();
  for (IUnknown *I : {static_cast<IUnknown *>(Control), static_cast<IUnknown *>(Events),
                      static_cast<IUnknown *>(Seeking), static_cast<IUnknown *>(Filter)})
    if (I)
      I->Release();
  for (IBaseFilter *F : Added)
    F->Release();
  Added.clear();
  if (Graph)
    Graph->Release();
  Graph = nullptr;
  // Everything made for the test is gone once the graph is.
  EXPECT_EQ(tavisk::com::liveObjects(), 0);
  CoFreeUnusedLibraries();
  CoUninitialize();
  std::error_code Ignored;
  std::filesystem::remove_all(Root, Ignored);
}

// Takes over the caller's reference: the returned pointer is borrowed and must not be released by
// the test.
IBaseFilter *GraphTest::add(IBaseFilter *F, const char *Name) {
  EXPECT_TRUE(SUCCEEDED(Graph->AddFilter(F, Name)));
  Added.push_back(F);
  return F;
}

RecordingRenderer *GraphTest::renderInto(NumberedSource *Source) {
  IBaseFilter *AsFilter = add(asFilter(Source), "Source");
  auto *Recorder = new RecordingRenderer;
  add(asFilter(Recorder), "Recorder");
  IPin *Out = pinOf(AsFilter, PINDIR_OUTPUT);
  // The recorder is already in the graph, so Render can find it as the end of the stream.
  EXPECT_EQ(Graph->Render(Out), S_OK);
  Out->Release();
  return Recorder;
}

void GraphTest::waitForStreamTime(REFERENCE_TIME StreamTime) {
  IReferenceClock *Clock = nullptr;
  ASSERT_EQ(Filter->GetSyncSource(&Clock), S_OK);
  ASSERT_NE(Clock, nullptr);
  // The renderer's stream started at the graph's start: ask it.
  HANDLE Due = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  REFERENCE_TIME Now = 0;
  Clock->GetTime(&Now);
  DWORD_PTR Cookie = 0;
  // The event is due at Now plus StreamTime. At a clock rate of 2, 3 * UNITS takes about 1.5 real
  // seconds.
  ASSERT_EQ(Clock->AdviseTime(Now, StreamTime, Due, &Cookie), S_OK);
  EXPECT_EQ(WaitForSingleObject(Due, 60000), WAIT_OBJECT_0);
  CloseHandle(Due);
  Clock->Release();
}

std::vector<LONG> GraphTest::drainEvents() {
  std::vector<LONG> Codes;
  LONG Code = 0;
  LONG_PTR P1 = 0, P2 = 0;
  // With a timeout of 0, an empty queue ends the loop at once.
  while (Events->GetEvent(&Code, &P1, &P2, 0) == S_OK)
    Codes.push_back(Code);
  return Codes;
}

} // namespace tavisk::dshow::test
