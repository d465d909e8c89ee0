// The module as its clients find it: registration keys, classes by CLSID and
// ProgID, names and dispatch identifiers, virtual-table slots, handles.
#include "dbaccess_fixture.h"

#include "dbaccess/method_list.h"

#include <cstring>

namespace dbaccess::test {
namespace {

using Module = DbaccessTest;

// Reads a string below HKEY_CLASSES_ROOT; a null Name means the key's default value. An absent
// key, an absent value, a type other than REG_SZ and data over 512 bytes all give "<missing>", so
// a single comparison covers both presence and text.
std::string classesRoot(const std::string &Key, const char *Name = nullptr) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
    return "<missing>";
  char Value[512];
  DWORD Size = sizeof Value, Type = 0;
  LONG Error = RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Value), &Size);
  RegCloseKey(Handle);
  // The stored size may or may not count a terminating null, so the length is searched for within
  // Size bytes.
  return Error == ERROR_SUCCESS && Type == REG_SZ ? std::string(Value, strnlen(Value, Size)) : "<missing>";
}

// Calls an export that takes no arguments. A module that does not load and a name that is not
// exported both give E_FAIL, which the tests tell from S_OK.
HRESULT callExport(const char *Name) {
  HMODULE Handle = LoadLibrary("dbaccess.dll");
  if (!Handle)
    return E_FAIL;
  auto Call = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void *>(GetProcAddress(Handle, Name)));
  // The call has to come before FreeLibrary, which may unload the code it runs.
  HRESULT Result = Call ? Call() : E_FAIL;
  FreeLibrary(Handle);
  return Result;
}

// One list of keys is checked three times: as the machine set-up left them, after unregistering,
// and after registering again through the module's own export.
TEST_F(Module, MachineSetUpWritesTheExactKeysAndUnregisteringRemovesThem) {
  // The registered path ends in .so, although callExport loads the module as dbaccess.dll.
  const std::string Server = installation().ProgramFolder + "\\dbaccess.so";
  const std::string Lib = "{359BBB23-A62E-40D5-8599-C790EAB9CA55}";
  struct Key {
    std::string Name;
    const char *Value;
    std::string Expected;
  };
  std::vector<Key> Keys;
  const struct {
    const char *Clsid, *Class, *Version;
  } Classes[] = {
      {"{A0A31627-BDF4-42AE-8BD4-B6D929B2646D}", "QvxserviceRtn", ""},
      {"{6C412EA2-90ED-440D-924C-00BD04ECF98B}", "QvxserviceRtn2", "2"},
      {"{C4B69D37-63BE-4A89-A411-280B3101569B}", "QvxserviceRtn3", "3"},
      {"{A37088B4-A5C3-4D07-AFA4-259748948D5C}", "QvxserviceRtn4", "4"},
  };
  // Each class adds eleven entries. QvxserviceRtn2, for instance, has the ProgID
  // Dbaccess.QvxserviceRtn2.1 and the version-independent one without ".1"; both lead to the
  // CLSID, and CurVer leads from the second to the first.
  for (const auto &C : Classes) {
    std::string K = std::string("CLSID\\") + C.Clsid;
    std::string Description = std::string(C.Class) + " Class";
    std::string ProgId = std::string("Dbaccess.") + C.Class + ".1";
    std::string Independent = std::string("Dbaccess.") + C.Class;
    Keys.push_back({K, nullptr, Description});
    Keys.push_back({K + "\\InprocServer32", nullptr, Server});
    Keys.push_back({K + "\\InprocServer32", "ThreadingModel", "Apartment"});
    Keys.push_back({K + "\\ProgID", nullptr, ProgId});
    Keys.push_back({K + "\\VersionIndependentProgID", nullptr, Independent});
    Keys.push_back({K + "\\TypeLib", nullptr, Lib});
    Keys.push_back({ProgId, nullptr, Description});
    Keys.push_back({ProgId + "\\CLSID", nullptr, C.Clsid});
    Keys.push_back({Independent, nullptr, Description});
    Keys.push_back({Independent + "\\CLSID", nullptr, C.Clsid});
    Keys.push_back({Independent + "\\CurVer", nullptr, ProgId});
  }
  Keys.push_back({"TypeLib\\" + Lib + "\\1.0", nullptr, "dbaccess 1.0 Type Library"});
  Keys.push_back({"TypeLib\\" + Lib + "\\1.0\\0\\win32", nullptr, Server});
  Keys.push_back({"Interface\\{8751A946-3D0A-40E8-A680-709C4831AE1D}\\TypeLib", nullptr, Lib});
  for (const Key &K : Keys)
    EXPECT_EQ(classesRoot(K.Name, K.Value), K.Expected) << K.Name;

  ASSERT_EQ(callExport("DllUnregisterServer"), S_OK);
  for (const Key &K : Keys)
    EXPECT_EQ(classesRoot(K.Name, K.Value), "<missing>") << K.Name;
  ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
  for (const Key &K : Keys)
    EXPECT_EQ(classesRoot(K.Name, K.Value), K.Expected) << K.Name;
}

TEST_F(Module, ObjectsByClassAndProgIdAnswerTheirOwnInterfacesOnly) {
  // The rows mix ProgIDs with and without the version suffix, and the last one is in lower case,
  // so the lookup must accept all three spellings.
  const struct {
    const char *ProgId;
    const IID *Own;
    int Level;
  } Cases[] = {
      {"Dbaccess.QvxserviceRtn.1", &IID_IQvxserviceRtn, 1},
      {"Dbaccess.QvxserviceRtn2", &IID_IQvxserviceRtn2, 2},
      {"Dbaccess.QvxserviceRtn3.1", &IID_IQvxserviceRtn3, 3},
      {"Dbaccess.QvxserviceRtn4.1", &IID_IQvxserviceRtn4, 4},
      {"dbaccess.qvxservicertn4.1", &IID_IQvxserviceRtn4, 4},
  };
  const IID *All[] = {&IID_IQvxserviceRtn, &IID_IQvxserviceRtn2, &IID_IQvxserviceRtn3, &IID_IQvxserviceRtn4};
  for (const auto &C : Cases) {
    CLSID Clsid{};
    ASSERT_EQ(CLSIDFromProgID(C.ProgId, &Clsid), S_OK) << C.ProgId;
    Ref<IUnknown> Object;
    ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, Object.out()), S_OK);
    for (int Level = 1; Level <= 4; ++Level) {
      Ref<IUnknown> Asked;
      // The interfaces do not stack: an object of level 4 answers IID_IQvxserviceRtn4 and refuses
      // the three older ones, so a client must ask for the interface that belongs to the class it
      // created.
      EXPECT_EQ(Object->QueryInterface(*All[Level - 1], Asked.out()), Level == C.Level ? S_OK : E_NOINTERFACE)
          << C.ProgId << " level " << Level;
    }
    Ref<IDispatch> Dispatch;
    EXPECT_EQ(Object->QueryInterface(IID_IDispatch, Dispatch.out()), S_OK);
    // 7 is not a possible answer, so the 1 expected below must have been written by the call.
    UINT Count = 7;
    EXPECT_EQ(Dispatch->GetTypeInfoCount(&Count), S_OK);
    EXPECT_EQ(Count, 1u) << "the interface's type information";
  }
}

// Every name with its dispatch identifier, and the class that introduced it.
struct NamedMethod {
  const char *Name;
  DISPID Id;
  int Level;
};
// Each macro turns a row of the method list into a table entry, using the name both as text and to
// form its DISPID_ constant, and dropping the remaining arguments. The level is not in the row; it
// comes from which list the macro is applied to.
#define DBACCESS_NAME_ROW1(Iface, Name, ...) {#Name, DISPID_##Name, 1},
#define DBACCESS_NAME_ROW2(Iface, Name, ...) {#Name, DISPID_##Name, 2},
#define DBACCESS_NAME_ROW3(Iface, Name, ...) {#Name, DISPID_##Name, 3},
#define DBACCESS_NAME_ROW4(Iface, Name, ...) {#Name, DISPID_##Name, 4},
// The lists are joined from level 1 to level 4, and the next test relies on that order when it
// derives an identifier from an index.
const NamedMethod Methods[] = {DBACCESS_METHODS_1(DBACCESS_NAME_ROW1) DBACCESS_METHODS_2(DBACCESS_NAME_ROW2)
                                   DBACCESS_METHODS_3(DBACCESS_NAME_ROW3) DBACCESS_METHODS_4(DBACCESS_NAME_ROW4)};

TEST_F(Module, TheFortyFiveNamesAndTheirDispatchIdentifiersWithoutRegardToCase) {
  ASSERT_EQ(std::size(Methods), 45u);
  // The identifiers have no gaps: the first entry is 1 and the last is 45. A method inserted in
  // the middle would shift those after it and break clients that call by number.
  for (size_t I = 0; I < std::size(Methods); ++I)
    EXPECT_EQ(Methods[I].Id, DISPID(I + 1)) << Methods[I].Name;
  const CLSID *Classes[] = {&CLSID_QvxserviceRtn, &CLSID_QvxserviceRtn2, &CLSID_QvxserviceRtn3,
                            &CLSID_QvxserviceRtn4};
  for (int Level = 1; Level <= 4; ++Level) {
    // The pointer type is that of level 4 even for older classes, so only IDispatch methods may be
    // called through it here.
    Ref<IQvxserviceRtn4> Object = make(*Classes[Level - 1]);
    for (const NamedMethod &M : Methods) {
      std::string Lower = M.Name;
      for (char &C : Lower)
        C = char(std::tolower(static_cast<unsigned char>(C)));
      // Each name is tried as declared and in lower case. Name is a copy because the array of
      // names takes writable pointers.
      for (std::string Name : {std::string(M.Name), Lower}) {
        LPOLESTR Names[] = {Name.data()};
        DISPID Id = 0;
        HRESULT Hr = Object->GetIDsOfNames(IID_NULL, Names, 1, 0, &Id);
        // Names do stack, unlike the interfaces: class 2 knows those of levels 1 and 2 and answers
        // DISP_E_UNKNOWNNAME for levels 3 and 4.
        if (M.Level <= Level) {
          EXPECT_EQ(Hr, S_OK) << Name << " class " << Level;
          EXPECT_EQ(Id, M.Id) << Name;
        } else {
          EXPECT_EQ(Hr, DISP_E_UNKNOWNNAME) << Name << " class " << Level;
        }
      }
    }
  }
}

// The method with dispatch identifier d is the virtual function in slot
// 6 + d of the interface, counting from 0 (three of IUnknown, four of
// IDispatch before it).
TEST_F(Module, MethodDSitsInSlotSixPlusD) {
  Ref<IQvxserviceRtn4> Object = make();
  // The object's first word points to its table of virtual functions. A slot is called as a plain
  // function with the object as explicit first argument, which relies on the platform passing
  // "this" in that way.
  void **Table = *reinterpret_cast<void ***>(Object.get());
  using NoArgument = HRESULT (*)(IQvxserviceRtn4 *, LONG *);
  using OneValue = HRESULT (*)(IQvxserviceRtn4 *, LONG, LONG *);
  using ValueAndOut = HRESULT (*)(IQvxserviceRtn4 *, LONG, LONG *, LONG *);

  // 40 GetDbLastError and 42 IsNotice take only pResult.
  LONG Result = -5;
  // Identifier 40 gives slot 46. Result starts at -5, so the 0 checked next was written by the
  // method.
  EXPECT_EQ(reinterpret_cast<NoArgument>(Table[6 + DISPID_GetDbLastError])(Object.get(), &Result), S_OK);
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(reinterpret_cast<NoArgument>(Table[6 + DISPID_IsNotice])(Object.get(), &Result), S_OK);
  EXPECT_EQ(Result, 1);
  // 29 IsError leaves pResult 1 for an unknown handle; 45 IsNTSC 0.
  EXPECT_EQ(reinterpret_cast<OneValue>(Table[6 + DISPID_IsError])(Object.get(), 77, &Result), S_FALSE);
  EXPECT_EQ(Result, 1);
  EXPECT_EQ(reinterpret_cast<OneValue>(Table[6 + DISPID_IsNTSC])(Object.get(), 77, &Result), S_FALSE);
  EXPECT_EQ(Result, 0);
  // Slot 7 is OpenVideoCapsule.
  DWORD Tape = makeTape("slot", "movie");
  LONG Handle = 0;
  EXPECT_EQ(reinterpret_cast<ValueAndOut>(Table[7])(Object.get(), LONG(Tape), &Handle, &Result), S_OK);
  // 1000 is the first number of a new object, so the refused calls above used up none.
  EXPECT_EQ(Handle, 1000);
  EXPECT_EQ(Result, 1);
}

TEST_F(Module, FirstHandlesOfEachKindAndTheSecond) {
  // Only the read case opens this tape, and it does so twice, so one tape can be open under two
  // handles. The other kinds create a tape for each handle.
  DWORD Source = makeTape("source", "movie data");
  struct Case {
    const char *Kind;
    LONG First;
  } Cases[] = {{"read", 1000}, {"mpeg1", 0x30003E8}, {"mpeg2", 0xC003E8}, {"playlist", 0xC0003E8}};
  for (const Case &C : Cases) {
    // A new object for each kind starts again at 1000 (0x3E8), so the first handle is that number
    // plus the kind's tag, as in 0x3E8 | 0xC00000 = 0xC003E8.
    Ref<IQvxserviceRtn4> Object = make();
    LONG Handles[2] = {}, Result = 0;
    for (LONG &Handle : Handles) {
      std::string Name = std::string("new ") + C.Kind;
      std::string K = C.Kind;
      if (K == "read")
        Object->OpenVideoCapsule(LONG(Source), &Handle, &Result);
      else if (K == "mpeg1")
        Object->CreateMpeg1VidoeCapsule(buffer(Name), 0, &Handle, &Result);
      else if (K == "mpeg2")
        Object->CreateMpeg2VideoCapsule2(buffer(Name), 0, 2, &Handle, &Result);
      else
        Object->CreatePlaylist(buffer(Name), 0, &Handle, &Result);
      EXPECT_EQ(Result, 1) << C.Kind;
    }
    EXPECT_EQ(Handles[0], C.First) << C.Kind;
    // The tag leaves the low bits alone, so the second handle is the first plus one for every
    // kind.
    EXPECT_EQ(Handles[1], C.First + 1) << C.Kind;
  }
}

TEST_F(Module, AForeignHandleIsRefusedAndChangesNothing) {
  DWORD Tape = makeTape("mine", "movie");
  // Each object keeps its own handles, so a number issued by A means nothing to B, which has
  // opened no capsule.
  Ref<IQvxserviceRtn4> A = make(), B = make();
  LONG Handle = 0, Result = 0;
  ASSERT_EQ(A->OpenVideoCapsule(LONG(Tape), &Handle, &Result), S_OK);
  EXPECT_EQ(B->CloseVideoCapsule(Handle, &Result), S_FALSE);
  EXPECT_EQ(Result, 0);
  std::string Data(5, '\0');
  LONG Count = 5;
  // The capsule is still open in A and still at its start: the read returns all five bytes.
  EXPECT_EQ(A->ReadMovie(Handle, buffer(Data), &Count, &Result), S_OK);
  EXPECT_EQ(Data, "movie");
  // Refusing a handle is not recorded as a database error, so B's last error stays 0.
  EXPECT_EQ(B->GetDbLastError(&Result), S_OK);
  EXPECT_EQ(Result, 0);
}

TEST_F(Module, LastErrorIsGivenOnceThenCleared) {
  Ref<IQvxserviceRtn4> Object = make();
  // Both start at 9 so that the zeros below show that a failed open clears its outputs.
  LONG Handle = 9, Result = 9;
  EXPECT_EQ(Object->OpenVideoCapsule(7999, &Handle, &Result), S_FALSE);
  EXPECT_EQ(Handle, 0);
  EXPECT_EQ(Result, 0);
  // The failed open said only S_FALSE and 0; the reason is fetched here. Reading it also resets
  // it, so a client has to keep the value from this first call.
  Object->GetDbLastError(&Result);
  EXPECT_EQ(Result, LONG(KAVO_E_TAPE_UNUSED));
  Object->GetDbLastError(&Result);
  EXPECT_EQ(Result, 0);
}

} // namespace
} // namespace dbaccess::test
