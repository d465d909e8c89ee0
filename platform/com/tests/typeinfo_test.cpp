// Type information made from a dispatch table: what each row becomes, the
// answers for what a table cannot hold, and loading a library from a module
// that carries none.
#include "com_fixture.h"

#include "platform/com/typeinfo.h"

namespace tavisk::com::test {
namespace {

// Fills the handler column of the table. These tests read descriptions and invoke no member, so it
// does no work.
HRESULT noCall(IDispatch *, VARIANT *, VARIANT *) { return S_OK; }

// The identifiers 7, 8 and 9 differ from the row positions 0, 1 and 2, so code that confuses a
// DISPID with an index fails the checks below.
constexpr DispatchMember Rows[] = {
    {7, "Add", DISPATCH_METHOD, 2, {VT_I4, VT_BYREF | VT_I4}, noCall},
    {8, "Total", DISPATCH_PROPERTYGET, 0, {}, noCall},
    {9, "Limit", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, noCall},
};
const IID IID_ISample = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// The null library makes this a free-standing description, which is why GetContainingTypeLib
// answers E_NOTIMPL below.
const TypeDescription Sample{"ISample", &IID_ISample, Rows, std::size(Rows), VT_EMPTY, nullptr};

class TypeInformation : public ComTest {};

TEST_F(TypeInformation, EachRowBecomesAFunctionOfItsKindWithItsParameters) {
  ITypeInfo *Info = nullptr;
  ASSERT_EQ(createTypeInfo(Sample, &Info), S_OK);
  TYPEATTR *Attr = nullptr;
  ASSERT_EQ(Info->GetTypeAttr(&Attr), S_OK);
  EXPECT_EQ(Attr->guid, IID_ISample);
  EXPECT_EQ(Attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(Attr->cFuncs, 3);
  Info->ReleaseTypeAttr(Attr);

  const struct {
    MEMBERID Id;
    INVOKEKIND Kind;
    std::vector<std::pair<VARTYPE, USHORT>> Params; // kind, in/out flags
  } Expected[] = {
      {7, INVOKE_FUNC, {{VT_I4, PARAMFLAG_FIN}, {VT_BYREF | VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOUT}}},
      {8, INVOKE_PROPERTYGET, {}},
      {9, INVOKE_PROPERTYPUT, {{VT_BSTR, PARAMFLAG_FIN}}},
  };
  // GetFuncDesc goes by row position, so Expected must keep the order of Rows.
  for (UINT I = 0; I < std::size(Expected); ++I) {
    SCOPED_TRACE(I);
    FUNCDESC *Desc = nullptr;
    ASSERT_EQ(Info->GetFuncDesc(I, &Desc), S_OK);
    EXPECT_EQ(Desc->memid, Expected[I].Id);
    EXPECT_EQ(Desc->invkind, Expected[I].Kind);
    EXPECT_EQ(Desc->funckind, FUNC_DISPATCH);
    EXPECT_EQ(Desc->elemdescFunc.tdesc.vt, VT_EMPTY);
    std::vector<std::pair<VARTYPE, USHORT>> Params;
    for (SHORT P = 0; P < Desc->cParams; ++P)
      Params.push_back({Desc->lprgelemdescParam[P].tdesc.vt, Desc->lprgelemdescParam[P].paramdesc.wParamFlags});
    EXPECT_EQ(Params, Expected[I].Params);
    Info->ReleaseFuncDesc(Desc);
  }

  // The out pointer starts as a non-null dummy, so the null check proves that the failing call
  // cleared it. Three rows make 3 the first index out of range.
  FUNCDESC *Beyond = reinterpret_cast<FUNCDESC *>(1);
  EXPECT_EQ(Info->GetFuncDesc(3, &Beyond), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(Beyond, nullptr);
  BSTR Name = nullptr;
  UINT Count = 5;
  // Member 8 exists but MaxNames is 0, so the call succeeds, writes no name and takes Count from 5
  // to 0.
  EXPECT_EQ(Info->GetNames(8, &Name, 0, &Count), S_OK);
  EXPECT_EQ(Count, 0u) << "no room, no name";
  EXPECT_EQ(Info->GetNames(99, &Name, 1, &Count), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(Info->GetDocumentation(MEMBERID_NIL, &Name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(Name, "ISample");
  SysFreeString(Name);
  // "LIMIT" finds the row "Limit" because case is ignored. Its identifier 9 is delivered even
  // though the second name makes the call as a whole fail.
  LPOLESTR Names[] = {const_cast<char *>("LIMIT"), const_cast<char *>("Value")};
  MEMBERID Ids[2] = {};
  EXPECT_EQ(Info->GetIDsOfNames(Names, 2, Ids), DISP_E_UNKNOWNNAME) << "parameters have no names";
  EXPECT_EQ(Ids[0], 9);
  EXPECT_EQ(Ids[1], MEMBERID_NIL);
  ITypeLib *Lib = reinterpret_cast<ITypeLib *>(1);
  EXPECT_EQ(Info->GetContainingTypeLib(&Lib, nullptr), E_NOTIMPL) << "made outside a library";
  EXPECT_EQ(Lib, nullptr);
  // A count of zero shows that none of the calls above left a reference behind.
  EXPECT_EQ(Info->Release(), 0u);
}

TEST_F(TypeInformation, AModuleWithoutALibraryOrAnUnregisteredOneLoadsNone) {
  ITypeLib *Lib = reinterpret_cast<ITypeLib *>(1);
  // This module exists but offers no library, while the next path cannot be loaded at all. Callers
  // get the same error for both.
  EXPECT_EQ(LoadTypeLib(modulePath("com_test_server").c_str(), &Lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(Lib, nullptr);
  EXPECT_EQ(LoadTypeLib("C:\\no\\such.dll", &Lib), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadRegTypeLib(IID_ISample, 1, 0, 0, &Lib), TYPE_E_LIBNOTREGISTERED);
}

} // namespace
} // namespace tavisk::com::test
