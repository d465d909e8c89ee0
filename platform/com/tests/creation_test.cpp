// Creating objects: every path to a class object and every way it fails,
// aggregation, class objects registered in the process, unloading.
#include "com_fixture.h"
#include "test_server.h"

#include <thread>

namespace tavisk::com::test {
namespace {

// {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F20}
DEFINE_GUID(CLSID_Missing, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x20);
// {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F21}
DEFINE_GUID(CLSID_NoFile, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x21);
// {6F1D2B10-8C3A-4E55-9A71-2B4C1D0E9F22}
DEFINE_GUID(CLSID_NoEntry, 0x6F1D2B10, 0x8C3A, 0x4E55, 0x9A, 0x71, 0x2B, 0x4C, 0x1D, 0x0E, 0x9F, 0x22);

class Creation : public ComTest {
protected:
  void SetUp() override {
    ComTest::SetUp();
    std::string Server = modulePath("com_test_server");
    // CLSID_TestUnserved is registered although the module's class table has no entry for it, so
    // that refusal comes from the module. CLSID_Missing is not registered at all.
    for (const CLSID *C : {&CLSID_TestCounter, &CLSID_TestSolitary, &CLSID_TestBroken, &CLSID_TestUnserved})
      registerServerPath(*C, Server);
    registerServerPath(CLSID_NoFile, "C:\\Nowhere\\missing.dll");
    // This module exists and can be loaded, which separates a missing entry point from the missing
    // file above.
    registerServerPath(CLSID_NoEntry, modulePath("com_test_no_entry"));
  }
};

struct CreateCase {
  const char *What;
  const CLSID *Clsid;
  DWORD Context;
  const IID *Iid;
  HRESULT Expected;
};

TEST_F(Creation, EachPathAndFailureCode) {
  const CreateCase Cases[] = {
      {"registered server", &CLSID_TestCounter, CLSCTX_INPROC_SERVER, &IID_ITestCounter, S_OK},
      {"through CLSCTX_ALL", &CLSID_TestCounter, CLSCTX_ALL, &IID_IUnknown, S_OK},
      {"in-process handler allowed", &CLSID_TestCounter, CLSCTX_INPROC_HANDLER, &IID_IDispatch, S_OK},
      {"local server only", &CLSID_TestCounter, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"no class key", &CLSID_Missing, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"no module file", &CLSID_NoFile, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"no DllGetClassObject", &CLSID_NoEntry, CLSCTX_INPROC_SERVER, &IID_IUnknown, CO_E_ERRORINDLL},
      {"module does not serve it", &CLSID_TestUnserved, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       CLASS_E_CLASSNOTAVAILABLE},
      {"factory fails", &CLSID_TestBroken, CLSCTX_INPROC_SERVER, &IID_IUnknown, E_OUTOFMEMORY},
      {"interface not offered", &CLSID_TestCounter, CLSCTX_INPROC_SERVER, &IID_IClassFactory, E_NOINTERFACE},
  };
  for (const CreateCase &C : Cases) {
    SCOPED_TRACE(C.What);
    // A non-null junk pointer to start with means that the null check after a failure proves the
    // call cleared it.
    IUnknown *Object = reinterpret_cast<IUnknown *>(1);
    HRESULT Result = CoCreateInstance(*C.Clsid, nullptr, C.Context, *C.Iid, reinterpret_cast<void **>(&Object));
    EXPECT_EQ(Result, C.Expected);
    if (SUCCEEDED(Result)) {
      ASSERT_NE(Object, nullptr);
      Object->Release();
    } else {
      EXPECT_EQ(Object, nullptr);
    }
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Creation, NeedsAnInitialisedThread) {
  // Each starts with a value that its check below rejects, so a step that did not run cannot pass.
  HRESULT Uninitialised = S_OK, Initialised = E_FAIL, Again = E_FAIL;
  // Initialisation belongs to a thread. The fixture has initialised the test's own thread, so a
  // new one is needed to see the uninitialised state.
  std::thread Other([&] {
    IUnknown *Object = nullptr;
    Uninitialised = CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void **)&Object);
    Initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Again = CoInitialize(nullptr);
    if (SUCCEEDED(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void **)&Object)))
      Object->Release();
    // The second initialisation answered S_FALSE but still counts, so two calls are needed: the
    // depth goes 1, 2, then 1, 0.
    CoUninitialize();
    CoUninitialize();
    // Balanced: the thread is no longer initialised.
    EXPECT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, (void **)&Object),
              CO_E_NOTINITIALIZED);
  });
  // The results are written by the other thread without a lock and may be read only after the
  // join.
  Other.join();
  EXPECT_EQ(Uninitialised, CO_E_NOTINITIALIZED);
  EXPECT_EQ(Initialised, S_OK);
  EXPECT_EQ(Again, S_FALSE);
}

// An outer object that aggregates the counter: it keeps the inner unknown
// and hands out the counter's interface as its own.
class Outer final : public UnknownBase {
public:
  // A null outer makes this object its own controlling unknown; it aggregates but is not itself
  // aggregated.
  Outer() : UnknownBase(nullptr) {}
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    // Inner is the counter's non-delegating unknown, so this query reaches the counter itself and
    // does not come back here. The interface it returns counts its references on this outer
    // object. Until Inner is set, the request falls through to the base.
    if (Iid == IID_ITestCounter && Inner)
      return Inner->QueryInterface(Iid, Object);
    return UnknownBase::NonDelegatingQueryInterface(Iid, Object);
  }
  ~Outer() override {
    if (Inner)
      Inner->Release();
  }
  IUnknown *asUnknown() { return innerUnknown(); }
  IUnknown *Inner = nullptr;
};

TEST_F(Creation, Aggregation) {
  Outer *Container = new Outer;
  // A new object starts with no references, so this takes the one that the final Self->Release
  // gives back.
  Container->NonDelegatingAddRef();
  IUnknown *Self = Container->asUnknown();

  void *Object = nullptr;
  // Only IID_IUnknown may be asked for when aggregating. Any other interface would delegate to the
  // outer object, which would then have no hold on the inner one.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, Self, CLSCTX_INPROC_SERVER, IID_ITestCounter, &Object),
            CLASS_E_NOAGGREGATION);
  // CLSID_TestSolitary is served by the same counter class, but its table entry does not allow
  // aggregation, so even a request for IID_IUnknown is refused.
  EXPECT_EQ(CoCreateInstance(CLSID_TestSolitary, Self, CLSCTX_INPROC_SERVER, IID_IUnknown, &Object),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, Self, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void **>(&Container->Inner)),
            S_OK);

  // Through the outer object the counter's interface appears, and its
  // references and identity are the outer object's.
  ITestCounter *Counter = nullptr;
  ASSERT_EQ(Self->QueryInterface(IID_ITestCounter, reinterpret_cast<void **>(&Counter)), S_OK);
  // One reference is the test's own and one was added through Counter, whose AddRef delegates to
  // the container.
  EXPECT_EQ(Container->references(), 2u);
  IUnknown *Identity = nullptr;
  ASSERT_EQ(Counter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&Identity)), S_OK);
  // COM compares objects by their IUnknown pointer, so a query through the inner interface must
  // give the outer object's.
  EXPECT_EQ(Identity, Self);
  Identity->Release();
  LONG Total = 0;
  EXPECT_EQ(Counter->Add(5, &Total), S_OK);
  EXPECT_EQ(Total, 5);
  Counter->Release();
  EXPECT_EQ(Container->references(), 1u);
  // This drops the last reference: the container is destroyed and its destructor releases the
  // inner counter.
  Self->Release();
}

TEST_F(Creation, ClassObjectsOfTheProcessComeFirst) {
  // The module's own class object, registered in the process under another
  // class ID that the registry does not know.
  IClassFactory *Factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void **>(&Factory)),
            S_OK);
  DWORD Cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Missing, Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie), S_OK);
  // The registration keeps a reference of its own, so the factory stays usable for the creation
  // below.
  Factory->Release();

  IUnknown *Object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Missing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, (void **)&Object), S_OK);
  Object->Release();
  // The entry was registered for in-process use only, so a request limited to local servers does
  // not match it.
  EXPECT_EQ(CoCreateInstance(CLSID_Missing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, (void **)&Object),
            REGDB_E_CLASSNOTREG);

  EXPECT_EQ(CoRevokeClassObject(Cookie), S_OK);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(Cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_Missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void **)&Object),
            REGDB_E_CLASSNOTREG);
}

TEST_F(Creation, UnusedServersUnloadOnlyWhenTheySaySo) {
  const std::string Server = modulePath("com_test_server");
  ITestCounter *Counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, (void **)&Counter),
            S_OK);
  IClassFactory *Factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, (void **)&Factory),
            S_OK);
  ASSERT_EQ(Factory->LockServer(TRUE), S_OK);
  // The lock belongs to the module and not to this class object, so it outlasts the release.
  Factory->Release();

  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandle(Server.c_str()), nullptr) << "a live object keeps its server";
  // Until here both the object and the lock held the module; from now on only the lock does.
  Counter->Release();
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandle(Server.c_str()), nullptr) << "a server lock keeps its server";

  // The earlier class object is gone, but one obtained now can undo its lock. It must be released
  // too before the module agrees to unload.
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, (void **)&Factory),
            S_OK);
  Factory->LockServer(FALSE);
  Factory->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandle(Server.c_str()), nullptr);

  // And it comes back on demand.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, (void **)&Counter),
            S_OK);
  Counter->Release();
}

} // namespace
} // namespace tavisk::com::test
