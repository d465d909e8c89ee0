// What a script client sees of the module's type information: from an
// object (IDispatch::GetTypeInfo) and from the registered library
// (LoadRegTypeLib), every method of each of the four classes with its name,
// dispatch identifier, argument kinds and result kind, listed through
// ITypeInfo as such a client does.
#include "dbaccess_fixture.h"

#include "dbaccess/method_list.h"

#include "platform/com/typeinfo.h"

#include <string>
#include <vector>

namespace dbaccess::test {
namespace {

using TypeLibrary = DbaccessTest;

// A method as the interface declares it: name, identifier, argument kinds.
struct Declared {
  std::string Name;
  DISPID Id;
  std::vector<VARTYPE> Kinds;
  bool operator==(const Declared &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const Declared &D) {
  Out << D.Name << " #" << D.Id << " (";
  for (VARTYPE K : D.Kinds)
    Out << std::hex << K << std::dec << " ";
  return Out << ")";
}

constexpr VARTYPE V = VT_I4;
constexpr VARTYPE P = VT_BYREF | VT_I4;
#define DBACCESS_UNPAREN(...) __VA_ARGS__
#define DBACCESS_DECLARED(Iface, Name, Params, Args, DispatchArgs, Count, Kinds)                               \
  Declared{#Name, DISPID_##Name, std::vector<VARTYPE>{DBACCESS_UNPAREN Kinds}},
const std::vector<Declared> Level1 = {DBACCESS_METHODS_1(DBACCESS_DECLARED)};
const std::vector<Declared> Level2 = {DBACCESS_METHODS_2(DBACCESS_DECLARED)};
const std::vector<Declared> Level3 = {DBACCESS_METHODS_3(DBACCESS_DECLARED)};
const std::vector<Declared> Level4 = {DBACCESS_METHODS_4(DBACCESS_DECLARED)};

// The methods of the class of Level: its own and those of the levels below.
std::vector<Declared> methodsOf(int Level) {
  std::vector<Declared> All;
  for (const auto *Part : {&Level1, &Level2, &Level3, &Level4}) {
    if (Level-- <= 0)
      break;
    All.insert(All.end(), Part->begin(), Part->end());
  }
  return All;
}

// Lists a type as a script client does: its attributes, then each function's
// description and name. Every function must answer VT_I4 (pResult).
std::vector<Declared> listMethods(ITypeInfo *Info, const IID &Expected) {
  std::vector<Declared> Listed;
  TYPEATTR *Attr = nullptr;
  EXPECT_EQ(Info->GetTypeAttr(&Attr), S_OK);
  if (!Attr)
    return Listed;
  EXPECT_EQ(Attr->guid, Expected);
  EXPECT_EQ(Attr->typekind, TKIND_DISPATCH);
  const WORD Count = Attr->cFuncs;
  Info->ReleaseTypeAttr(Attr);
  for (UINT I = 0; I < Count; ++I) {
    FUNCDESC *Desc = nullptr;
    EXPECT_EQ(Info->GetFuncDesc(I, &Desc), S_OK);
    if (!Desc)
      continue;
    Declared D;
    D.Id = Desc->memid;
    for (SHORT K = 0; K < Desc->cParams; ++K)
      D.Kinds.push_back(Desc->lprgelemdescParam[K].tdesc.vt);
    EXPECT_EQ(Desc->invkind, INVOKE_FUNC);
    EXPECT_EQ(Desc->elemdescFunc.tdesc.vt, VT_I4) << "the result is pResult";
    BSTR Name = nullptr;
    UINT Names = 0;
    EXPECT_EQ(Info->GetNames(Desc->memid, &Name, 1, &Names), S_OK);
    EXPECT_EQ(Names, 1u);
    D.Name = Name ? Name : "";
    SysFreeString(Name);
    Info->ReleaseFuncDesc(Desc);
    Listed.push_back(D);
  }
  return Listed;
}

const CLSID *const Classes[] = {&CLSID_QvxserviceRtn, &CLSID_QvxserviceRtn2, &CLSID_QvxserviceRtn3,
                                &CLSID_QvxserviceRtn4};
const IID *const Interfaces[] = {&IID_IQvxserviceRtn, &IID_IQvxserviceRtn2, &IID_IQvxserviceRtn3,
                                 &IID_IQvxserviceRtn4};

TEST_F(TypeLibrary, EachObjectDescribesEveryMethodOfItsInterface) {
  for (int Level = 1; Level <= 4; ++Level) {
    SCOPED_TRACE(Level);
    Ref<IDispatch> Object;
    ASSERT_EQ(CoCreateInstance(*Classes[Level - 1], nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, Object.out()),
              S_OK);
    UINT Count = 0;
    ASSERT_EQ(Object->GetTypeInfoCount(&Count), S_OK);
    ASSERT_EQ(Count, 1u);
    Ref<ITypeInfo> Info;
    ASSERT_EQ(Object->GetTypeInfo(0, 0, reinterpret_cast<ITypeInfo **>(Info.out())), S_OK);
    EXPECT_EQ(listMethods(Info.get(), *Interfaces[Level - 1]), methodsOf(Level));

    // The names resolve to the same identifiers through the type and the
    // object, and a call through the type reaches the object.
    LPOLESTR Name[] = {const_cast<char *>("getdblasterror")};
    MEMBERID Id = 0;
    if (Level >= 2) {
      EXPECT_EQ(Info->GetIDsOfNames(Name, 1, &Id), S_OK);
      EXPECT_EQ(Id, DISPID_GetDbLastError);
      DISPPARAMS None{};
      VARIANT Result;
      VariantInit(&Result);
      EXPECT_EQ(Info->Invoke(Object.get(), Id, DISPATCH_METHOD, &None, &Result, nullptr, nullptr), S_OK);
      EXPECT_EQ(Result.vt, VT_I4);
    } else {
      EXPECT_EQ(Info->GetIDsOfNames(Name, 1, &Id), DISP_E_UNKNOWNNAME);
    }
  }
}

TEST_F(TypeLibrary, TheRegisteredLibraryHoldsTheFourInterfaces) {
  Ref<ITypeLib> Library;
  ASSERT_EQ(LoadRegTypeLib(LIBID_DBACCESSLib, 1, 0, 0, reinterpret_cast<ITypeLib **>(Library.out())), S_OK);
  TLIBATTR *Attr = nullptr;
  ASSERT_EQ(Library->GetLibAttr(&Attr), S_OK);
  EXPECT_EQ(Attr->guid, LIBID_DBACCESSLib);
  EXPECT_EQ(Attr->wMajorVerNum, 1);
  EXPECT_EQ(Attr->wMinorVerNum, 0);
  Library->ReleaseTLibAttr(Attr);
  ASSERT_EQ(Library->GetTypeInfoCount(), 4u);
  for (int Level = 1; Level <= 4; ++Level) {
    SCOPED_TRACE(Level);
    Ref<ITypeInfo> Info;
    ASSERT_EQ(Library->GetTypeInfoOfGuid(*Interfaces[Level - 1], reinterpret_cast<ITypeInfo **>(Info.out())), S_OK);
    EXPECT_EQ(listMethods(Info.get(), *Interfaces[Level - 1]), methodsOf(Level));
    BSTR Name = nullptr;
    EXPECT_EQ(Library->GetDocumentation(Level - 1, &Name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(Name, (Level == 1 ? std::string("IQvxserviceRtn") : "IQvxserviceRtn" + std::to_string(Level)).c_str());
    SysFreeString(Name);
    Ref<ITypeLib> Containing;
    UINT Index = 9;
    EXPECT_EQ(Info->GetContainingTypeLib(reinterpret_cast<ITypeLib **>(Containing.out()), &Index), S_OK);
    EXPECT_EQ(Index, UINT(Level - 1));
  }
  // A library of another version is not registered.
  Ref<ITypeLib> Other;
  EXPECT_EQ(LoadRegTypeLib(LIBID_DBACCESSLib, 2, 0, 0, reinterpret_cast<ITypeLib **>(Other.out())), TYPE_E_LIBNOTREGISTERED);
}

} // namespace
} // namespace dbaccess::test
