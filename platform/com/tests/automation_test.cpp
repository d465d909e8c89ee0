// BSTR and VARIANT rules, and IDispatch from a table.
#include "com_fixture.h"
#include "test_server.h"

#include <cstring>

namespace tavisk::com::test {
namespace {

TEST(Bstr, LengthPrefixedUtf8) {
  // A null source gives an empty string with its own terminator, not a null pointer. A null BSTR
  // in turn counts as length 0 and may be freed.
  BSTR Empty = SysAllocString(nullptr);
  ASSERT_NE(Empty, nullptr);
  EXPECT_EQ(SysStringLen(Empty), 0u);
  EXPECT_EQ(Empty[0], 0);
  SysFreeString(Empty);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  // "Größe" is 7 bytes in UTF-8; the length counts bytes.
  BSTR Text = SysAllocString("Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(SysStringLen(Text), 7u);
  EXPECT_EQ(SysStringByteLen(Text), 7u);
  // The byte length stands in the four bytes just before the text, so the pointer serves as
  // ordinary char text and still carries its length.
  EXPECT_EQ(reinterpret_cast<const uint32_t *>(Text)[-1], 7u);

  // An embedded NUL is part of the string; the text is NUL-terminated too.
  BSTR Binary = SysAllocStringLen("a\0b", 3);
  EXPECT_EQ(SysStringLen(Binary), 3u);
  // Four bytes are compared: the three of the string and the terminator that the length of 3
  // leaves out.
  EXPECT_EQ(std::memcmp(Binary, "a\0b\0", 4), 0);
  BSTR Zeroed = SysAllocStringLen(nullptr, 4);
  // Without a source the four characters are zero-filled; the fifth byte compared is the
  // terminator.
  EXPECT_EQ(std::memcmp(Zeroed, "\0\0\0\0\0", 5), 0);

  // Reallocating from the string's own text works.
  ASSERT_TRUE(SysReAllocStringLen(&Text, Text + 2, 3));
  // Offset 2 skips "Gr", and three bytes from there hold the whole of "ö" but only the first byte
  // of "ß": lengths count bytes and may split a character. The old text must be read before its
  // block goes.
  EXPECT_STREQ(Text, "\xC3\xB6\xC3");
  ASSERT_TRUE(SysReAllocString(&Text, "x"));
  EXPECT_EQ(SysStringLen(Text), 1u);
  EXPECT_FALSE(SysReAllocString(nullptr, "x"));
  SysFreeString(Text);
  SysFreeString(Binary);
  SysFreeString(Zeroed);
}

VARIANT i4(LONG V) {
  VARIANT R;
  VariantInit(&R);
  R.vt = VT_I4;
  R.lVal = V;
  return R;
}
VARIANT ui4(ULONG V) {
  // Starting from i4(0) gives an initialised variant; the kind and the matching union member are
  // then replaced together.
  VARIANT R = i4(0);
  R.vt = VT_UI4;
  R.ulVal = V;
  return R;
}
VARIANT boolean(bool V) {
  VARIANT R = i4(0);
  R.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, which is why the table below expects -1 for true as VT_I4 and "-1"
  // for it as text.
  R.boolVal = V ? VARIANT_TRUE : VARIANT_FALSE;
  return R;
}
// The variant owns a newly allocated BSTR, so whoever receives it must pass it to VariantClear
// once. Plain struct copies share that BSTR and must not be cleared as well.
VARIANT text(const char *V) {
  VARIANT R = i4(0);
  R.vt = VT_BSTR;
  R.bstrVal = SysAllocString(V);
  return R;
}

TEST(Variant, ChangeTypeTable) {
  static LONG Referenced = -7;
  VARIANT ByRef = i4(0);
  ByRef.vt = VT_BYREF | VT_I4;
  ByRef.plVal = &Referenced;
  // A row that succeeds is checked against Text when that is set and against Number otherwise.
  // Rows that fail use neither and carry 0 and nullptr.
  struct Case {
    const char *What;
    VARIANT From;
    VARTYPE To;
    HRESULT Expected;
    long long Number; // the result as a number, or
    const char *Text; // as text
  } Cases[] = {
      {"I4 to UI4", i4(42), VT_UI4, S_OK, 42, nullptr},
      {"negative I4 to UI4", i4(-1), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
      {"large UI4 to I4", ui4(0x80000000u), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {"true to I4", boolean(true), VT_I4, S_OK, -1, nullptr},
      {"I4 to BOOL", i4(5), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
      {"zero to BOOL", i4(0), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
      {"text to I4", text(" -12 "), VT_I4, S_OK, -12, nullptr},
      {"non-number to I4", text("12a"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"empty text to I4", text(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"huge text to I4", text("99999999999"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {"text to BOOL", text("True"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
      {"I4 to text", i4(-300), VT_BSTR, S_OK, 0, "-300"},
      {"BOOL to text", boolean(true), VT_BSTR, S_OK, 0, "-1"},
      {"by reference to I4", ByRef, VT_I4, S_OK, -7, nullptr},
      {"I4 to UNKNOWN", i4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"to an unsupported kind", i4(1), VT_R8, DISP_E_BADVARTYPE, 0, nullptr},
  };
  // The rows are taken by reference because the loop also clears the text that the table itself
  // owns.
  for (Case &C : Cases) {
    SCOPED_TRACE(C.What);
    VARIANT To;
    VariantInit(&To);
    HRESULT Result = VariantChangeType(&To, &C.From, 0, C.To);
    EXPECT_EQ(Result, C.Expected);
    if (Result == S_OK) {
      EXPECT_EQ(To.vt, C.To);
      // The union member read has to match the target kind. ulVal is widened to long long so that
      // a large unsigned value would not turn negative in the comparison.
      if (C.Text)
        EXPECT_STREQ(To.bstrVal, C.Text);
      else
        EXPECT_EQ(C.To == VT_BOOL ? To.boolVal : C.To == VT_UI4 ? (long long)To.ulVal : To.lVal, C.Number);
    } else {
      // A failed conversion leaves the target empty, as VariantInit made it, so the clear below
      // has nothing to release.
      EXPECT_EQ(To.vt, VT_EMPTY);
    }
    VariantClear(&To);
    // The by-reference variant only points at Referenced and owns nothing, so it is left alone.
    if (!(C.From.vt & VT_BYREF))
      VariantClear(&C.From);
  }
  // VARIANT_ALPHABOOL asks for the words "True" and "False"; with flags of 0 the table's "BOOL to
  // text" row gets the number as text.
  VARIANT In = boolean(false), Out;
  VariantInit(&Out);
  ASSERT_EQ(VariantChangeType(&Out, &In, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_STREQ(Out.bstrVal, "False");
  // In place: the source's text goes once the number stands.
  ASSERT_EQ(VariantChangeType(&Out, &Out, 0, VT_BOOL), S_OK);
  EXPECT_EQ(Out.boolVal, VARIANT_FALSE);
}

// Each test gets a new counter, created through the registered server module, and the fixture
// holds exactly one reference to it. Tests that count references rely on that.
class Automation : public ComTest {
protected:
  void SetUp() override {
    ComTest::SetUp();
    registerServerPath(CLSID_TestCounter, modulePath("com_test_server"));
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void **)&Object),
              S_OK);
  }
  void TearDown() override {
    // This comes before the base TearDown, which counts live objects and shuts COM down; the
    // fixture's own object would otherwise show as a leak. Object is still null if SetUp failed
    // before creating it.
    if (Object)
      Object->Release();
    ComTest::TearDown();
  }
  IDispatch *Object = nullptr;
};

TEST_F(Automation, VariantsOwnTheirReferencesAndText) {
  long Before = liveObjects();
  VARIANT Held;
  VariantInit(&Held);
  Held.vt = VT_DISPATCH;
  Held.pdispVal = Object;
  // VariantClear releases the interface a variant holds, so Held needs a reference of its own
  // beside the fixture's.
  Object->AddRef();
  VARIANT Copy;
  VariantInit(&Copy);
  ASSERT_EQ(VariantCopy(&Copy, &Held), S_OK);
  VARIANT Unknown;
  VariantInit(&Unknown);
  // The conversion takes a reference as well. The count is now four: the fixture, Held, Copy and
  // Unknown; the three clears below bring it back to one.
  ASSERT_EQ(VariantChangeType(&Unknown, &Held, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(Unknown.vt, VT_UNKNOWN);
  EXPECT_EQ(VariantClear(&Held), S_OK);
  EXPECT_EQ(VariantClear(&Copy), S_OK);
  EXPECT_EQ(VariantClear(&Unknown), S_OK);
  // Clearing released exactly the references taken: the object lives on with
  // the fixture's one reference.
  EXPECT_EQ(Object->AddRef(), 2u);
  Object->Release();
  EXPECT_EQ(liveObjects(), Before);

  VARIANT Text = text("abc"), Deep;
  VariantInit(&Deep);
  ASSERT_EQ(VariantCopy(&Deep, &Text), S_OK);
  // The copy must have its own buffer, or clearing both variants would free the same BSTR twice.
  EXPECT_NE(Deep.bstrVal, Text.bstrVal);
  EXPECT_STREQ(Deep.bstrVal, "abc");
  VariantClear(&Text);
  VariantClear(&Deep);

  VARIANT Odd;
  VariantInit(&Odd);
  // VT_R8 is a kind this VARIANT support does not handle, so clearing and copying both refuse it.
  // Odd owns nothing and can simply go out of scope.
  Odd.vt = VT_R8;
  EXPECT_EQ(VariantClear(&Odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&Deep, &Odd), DISP_E_BADVARTYPE);
}

TEST_F(Automation, NamesAreFoundWithoutRegardToCase) {
  char Add[] = "aDD", Total[] = "TOTAL", Nothing[] = "Nothing", Param[] = "Amount";
  LPOLESTR Names[] = {Add, Param};
  DISPID Ids[2] = {};
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, Names, 1, 0, Ids), S_OK);
  EXPECT_EQ(Ids[0], DispidAdd);
  // Only the first name is resolved as a member; "Amount" names a parameter and comes back as
  // DISPID_UNKNOWN. The call fails as a whole but still fills in the ID it did find.
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, Names, 2, 0, Ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Ids[0], DispidAdd);
  EXPECT_EQ(Ids[1], DISPID_UNKNOWN);
  Names[0] = Total;
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, Names, 1, 0, Ids), S_OK);
  EXPECT_EQ(Ids[0], DispidTotal);
  Names[0] = Nothing;
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, Names, 1, 0, Ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(Object->GetIDsOfNames(IID_IUnknown, Names, 1, 0, Ids), DISP_E_UNKNOWNINTERFACE);
  // Starting at 9 shows that the zero was written by the call.
  UINT Count = 9;
  EXPECT_EQ(Object->GetTypeInfoCount(&Count), S_OK);
  EXPECT_EQ(Count, 0u);
}

TEST_F(Automation, InvokeWithAnOutParameter) {
  LONG Total = 0;
  VARIANT Args[2];
  // Backwards: the out parameter (declared second) comes first.
  VariantInit(&Args[0]);
  Args[0].vt = VT_BYREF | VT_I4;
  Args[0].plVal = &Total;
  Args[1] = text("40"); // converted to VT_I4
  DISPPARAMS Params{Args, nullptr, 2, 0};
  // The member function sees the arguments in declared order: its Args[0] is the converted 40 and
  // its Args[1] points at Total.
  ASSERT_EQ(Object->Invoke(DispidAdd, IID_NULL, 0, DISPATCH_METHOD, &Params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Total, 40);
  ASSERT_EQ(Object->Invoke(DispidAdd, IID_NULL, 0, DISPATCH_METHOD, &Params, nullptr, nullptr, nullptr), S_OK);
  // The object keeps its sum between calls, so 40 and 40 make 80. Passing the same Params again
  // also shows that the caller's text argument survived the first conversion.
  EXPECT_EQ(Total, 80);
  VariantClear(&Args[1]);
}

TEST_F(Automation, InvokeRefusesWhatDoesNotFit) {
  LONG Out = 0;
  VARIANT Args[2];
  VariantInit(&Args[0]);
  Args[0].vt = VT_BYREF | VT_I4;
  Args[0].plVal = &Out;
  Args[1] = i4(3);
  VARIANT NotRef = i4(3), BadText = text("three");
  // Any named argument other than DISPID_PROPERTYPUT will do for OtherName.
  DISPID PutId = DISPID_PROPERTYPUT, OtherName = 7;
  // These are struct copies, so BadFirst[1] shares its BSTR with BadText and only BadText is
  // cleared at the end. ArgError indexes the caller's backwards array: Swapped has its plain value
  // at 0, BadFirst its bad text at 1.
  VARIANT Swapped[2] = {NotRef, Args[0]};
  VARIANT BadFirst[2] = {Args[0], BadText};

  // ArgError is set to ~0u before each call, so ~0u in a row means that the call must leave it
  // untouched.
  struct Case {
    const char *What;
    DISPID Member;
    WORD Flags;
    DISPPARAMS Params;
    const IID *Iid;
    HRESULT Expected;
    UINT ArgError;
  } Cases[] = {
      {"unknown member", 99, DISPATCH_METHOD, {Args, nullptr, 2, 0}, &IID_NULL, DISP_E_MEMBERNOTFOUND, ~0u},
      {"method called as a put", DispidAdd, DISPATCH_PROPERTYPUT, {Args, &PutId, 2, 1}, &IID_NULL,
       DISP_E_MEMBERNOTFOUND, ~0u},
      {"read-only property put", DispidName, DISPATCH_PROPERTYPUT, {Args, &PutId, 1, 1}, &IID_NULL,
       DISP_E_MEMBERNOTFOUND, ~0u},
      {"too few arguments", DispidAdd, DISPATCH_METHOD, {Args, nullptr, 1, 0}, &IID_NULL, DISP_E_BADPARAMCOUNT, ~0u},
      {"named argument to a method", DispidAdd, DISPATCH_METHOD, {Args, &OtherName, 2, 1}, &IID_NULL,
       DISP_E_NONAMEDARGS, ~0u},
      {"value where a reference goes", DispidAdd, DISPATCH_METHOD, {Swapped, nullptr, 2, 0}, &IID_NULL,
       DISP_E_TYPEMISMATCH, 0},
      {"text that is no number", DispidAdd, DISPATCH_METHOD, {BadFirst, nullptr, 2, 0}, &IID_NULL,
       DISP_E_TYPEMISMATCH, 1},
      {"interface not null", DispidAdd, DISPATCH_METHOD, {Args, nullptr, 2, 0}, &IID_IUnknown,
       DISP_E_UNKNOWNINTERFACE, ~0u},
      {"arguments missing", DispidAdd, DISPATCH_METHOD, {nullptr, nullptr, 2, 0}, &IID_NULL, E_INVALIDARG, ~0u},
  };
  for (Case &C : Cases) {
    SCOPED_TRACE(C.What);
    UINT ArgError = ~0u;
    VARIANT Result;
    VariantInit(&Result);
    EXPECT_EQ(Object->Invoke(C.Member, *C.Iid, 0, C.Flags, &C.Params, &Result, nullptr, &ArgError), C.Expected);
    EXPECT_EQ(ArgError, C.ArgError);
    EXPECT_EQ(Result.vt, VT_EMPTY);
  }
  EXPECT_EQ(Object->Invoke(DispidAdd, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  // Add writes its sum through this reference, so a zero shows that no refused call got as far as
  // changing it.
  EXPECT_EQ(Out, 0);
  VariantClear(&BadText);
}

TEST_F(Automation, PropertiesGetAndPut) {
  VARIANT Value = i4(17);
  DISPID PutId = DISPID_PROPERTYPUT;
  // A put passes the new value as an argument named DISPID_PROPERTYPUT, hence one argument of
  // which one is named.
  DISPPARAMS Put{&Value, &PutId, 1, 1};
  ASSERT_EQ(Object->Invoke(DispidTotal, IID_NULL, 0, DISPATCH_PROPERTYPUT, &Put, nullptr, nullptr, nullptr), S_OK);

  DISPPARAMS None{nullptr, nullptr, 0, 0};
  VARIANT Result;
  VariantInit(&Result);
  // Scripts ask for "method or property get" at once.
  ASSERT_EQ(Object->Invoke(DispidTotal, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &None, &Result, nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(Result.vt, VT_I4);
  EXPECT_EQ(Result.lVal, 17);
  // Result can be reused without clearing because a VT_I4 owns nothing; the text it receives here
  // does need the VariantClear below.
  ASSERT_EQ(Object->Invoke(DispidName, IID_NULL, 0, DISPATCH_PROPERTYGET, &None, &Result, nullptr, nullptr), S_OK);
  EXPECT_EQ(Result.vt, VT_BSTR);
  EXPECT_STREQ(Result.bstrVal, "counter");
  VariantClear(&Result);
}

} // namespace
} // namespace tavisk::com::test
