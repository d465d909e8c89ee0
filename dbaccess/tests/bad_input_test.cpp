// Bad input of every kind gives errors, never a crash; objects all go.
#include "dbaccess_fixture.h"

#include <functional>

namespace dbaccess::test {
namespace {

using BadInput = DbaccessTest;

// The calls have one null pointer each, and those on a capsule use a live handle, so E_POINTER can
// come from the null alone. The check must precede any effect: a close with a null result pointer
// may not release H, or the last expectation would fail.
TEST_F(BadInput, NullOutPointers) {
  Ref<IQvxserviceRtn4> O = make();
  DWORD Tape = makeTape("null", "m");
  LONG H = 0, R = 0;
  ASSERT_EQ(O->OpenVideoCapsule(LONG(Tape), &H, &R), S_OK);
  char Text[64];
  LONG Len = sizeof Text, Count = 4, Low = 0, High = 0;
  std::string Name = "n";
  // The lambdas capture by reference, so they see H as it is when they run. The second one passes
  // the live H as output, and a refused open must not clear it.
  const std::function<HRESULT()> Calls[] = {
      [&] { return O->OpenVideoCapsule(LONG(Tape), nullptr, &R); },
      [&] { return O->OpenVideoCapsule(LONG(Tape), &H, nullptr); },
      [&] { return O->CloseVideoCapsule(H, nullptr); },
      [&] { return O->ReadMovie(H, buffer(Text), nullptr, &R); },
      [&] { return O->ReadMovie(H, nullptr, &Count, &R); },
      [&] { return O->ReadIndex(H, buffer(Text), &Count, nullptr); },
      [&] { return O->SeekMovie(H, 0, 0, nullptr); },
      [&] { return O->GetMovieType(H, nullptr, &Len, &R); },
      [&] { return O->GetMovieType(H, buffer(Text), nullptr, &R); },
      [&] { return O->GetCapsuleName(H, nullptr, &Len, &R); },
      [&] { return O->GetMovieByte(H, nullptr, &High, &R); },
      [&] { return O->GetIndexByte(H, &Low, nullptr, &R); },
      [&] { return O->IsMpeg2(H, nullptr); },
      [&] { return O->GetMovieLength(H, nullptr, &R); },
      [&] { return O->GetChannel(H, nullptr, &Len, &R); },
      [&] { return O->GetMemo(H, buffer(Text), nullptr, &R); },
      [&] { return O->SetRecStartMessage(0, 0, nullptr); },
      [&] { return O->CreateMpeg1VidoeCapsule(nullptr, 0, &H, &R); },
      [&] { return O->CreatePlaylist(buffer(Name), 0, nullptr, &R); },
      [&] { return O->WriteMpeg1Movie(H, buffer(Text), nullptr, &R); },
      [&] { return O->CloseWritableVideoCapsule(H, 1, nullptr); },
      [&] { return O->CreateMpeg1OptionFiles(H, nullptr, &R); },
      [&] { return O->GetMpeg1MaxRecording(nullptr, &R); },
      [&] { return O->IsError(H, nullptr); },
      [&] { return O->GetMovieRecDate(H, nullptr, &R); },
      [&] { return O->SeekMovieNext(H, nullptr, &High, &R); },
      [&] { return O->DeleteVideoCapsule(1, nullptr); },
      [&] { return O->GetDbLastError(nullptr); },
      [&] { return O->GetBestIndex(H, nullptr, &R); },
      [&] { return O->IsNotice(nullptr); },
      [&] { return O->CreateMpeg2VideoCapsule2(nullptr, 0, 2, &H, &R); },
      [&] { return O->IsNTSC(H, nullptr); },
  };
  // EXPECT lets the remaining calls run after a failure, and the index tells which entry of the
  // array it was.
  for (size_t I = 0; I < std::size(Calls); ++I)
    EXPECT_EQ(Calls[I](), E_POINTER) << "call " << I;
  // The handle is still good.
  EXPECT_EQ(O->IsMpeg2(H, &R), S_OK);
}

// Covers the checks made before a method runs: argument kinds, argument count and identifier. The
// expected results follow from the kinds in the method list, where OpenVideoCapsule takes a value
// and then a pointer. The final result pointer is not a dispatch parameter, so GetDbLastError
// takes none and one argument is already too many.
TEST_F(BadInput, DispatchRefusals) {
  Ref<IQvxserviceRtn4> O = make();
  // An object of the first class, held through the widest interface type. CreatePlaylist is
  // introduced by the second interface, and its arguments below have the right kinds, so the
  // refusal must come from the identifier.
  Ref<IQvxserviceRtn4> First = make(CLSID_QvxserviceRtn);
  LONG Out = 0;
  VARIANT Text;
  VariantInit(&Text);
  Text.vt = VT_BSTR;
  Text.bstrVal = SysAllocString("abc");
  VARIANT Short;
  VariantInit(&Short);
  // The address is valid; what must be refused is the two-byte type, as the methods write a LONG
  // through their pointers.
  Short.vt = VT_BYREF | VT_I2;
  Short.byref = &Out;
  // The four lists hold 30, 11, 1 and 3 methods, 45 together, so 46 is the first identifier past
  // the end.
  const struct {
    const char *What;
    IQvxserviceRtn4 *Object;
    DISPID Id;
    std::vector<VARIANT> Args;
    HRESULT Expected;
  } Cases[] = {
      {"text for a value", O.get(), DISPID_OpenVideoCapsule, {Text, ref(&Out)}, DISP_E_TYPEMISMATCH},
      {"value for a pointer", O.get(), DISPID_OpenVideoCapsule, {value(1), value(2)}, DISP_E_TYPEMISMATCH},
      {"null pointer", O.get(), DISPID_OpenVideoCapsule, {value(1), ref(nullptr)}, DISP_E_TYPEMISMATCH},
      {"short pointer", O.get(), DISPID_GetMovieLength, {value(1), Short}, DISP_E_TYPEMISMATCH},
      {"too few", O.get(), DISPID_ReadMovie, {value(1), ref(&Out)}, DISP_E_BADPARAMCOUNT},
      {"too many", O.get(), DISPID_GetDbLastError, {value(1)}, DISP_E_BADPARAMCOUNT},
      {"dispid 0", O.get(), 0, {}, DISP_E_MEMBERNOTFOUND},
      {"dispid 46", O.get(), 46, {}, DISP_E_MEMBERNOTFOUND},
      {"dispid -1", O.get(), -1, {}, DISP_E_MEMBERNOTFOUND},
      {"a later interface's method", First.get(), DISPID_CreatePlaylist, {ref(&Out), value(0), ref(&Out)},
       DISP_E_MEMBERNOTFOUND},
  };
  for (const auto &C : Cases) {
    VARIANT Result;
    VariantInit(&Result);
    EXPECT_EQ(invoke(C.Object, C.Id, C.Args, &Result), C.Expected) << C.What;
  }
  // The cases hold plain copies of Text that share its string. It is therefore freed once, and not
  // before the loop has finished with the copies.
  VariantClear(&Text);

  // A property call of a method.
  DISPPARAMS None{nullptr, nullptr, 0, 0};
  // IsNotice takes no arguments, so the empty parameter list is right for it and the property flag
  // is what gets refused.
  VARIANT Result;
  VariantInit(&Result);
  EXPECT_EQ(O->Invoke(DISPID_IsNotice, IID_NULL, 0, DISPATCH_PROPERTYPUT, &None, &Result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // A dispatch call without room for its result still runs.
  EXPECT_EQ(O->Invoke(DISPID_IsNotice, IID_NULL, 0, DISPATCH_METHOD, &None, nullptr, nullptr, nullptr), S_OK);
}

// Names must match as a whole: one candidate is a true prefix of a method's name, another has one
// letter too many. The 10000-character name checks that length alone does no harm.
TEST_F(BadInput, NamesThatAreNotThere) {
  Ref<IQvxserviceRtn4> O = make();
  std::string Long(10000, 'x'), Prefix = "OpenVideo", Longer = "OpenVideoCapsuleX";
  for (std::string *Name : {&Long, &Prefix, &Longer}) {
    LPOLESTR Names[] = {Name->data()};
    // Starts at a value other than DISPID_UNKNOWN, which shows that the failing lookup writes the
    // output itself.
    DISPID Id = 0;
    EXPECT_EQ(O->GetIDsOfNames(IID_NULL, Names, 1, 0, &Id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Id, DISPID_UNKNOWN);
  }
  // A count of 1 with no array behind it must be refused before the array is read.
  EXPECT_EQ(O->GetIDsOfNames(IID_NULL, nullptr, 1, 0, nullptr), E_INVALIDARG);
}

// This object has opened nothing, so no number can be a handle of its own. The values cover zero,
// a negative, the largest LONG and 0x30003E8, whose low 16 bits equal 1000, so a lookup on those
// bits alone would confuse the two.
TEST_F(BadInput, UnknownHandles) {
  Ref<IQvxserviceRtn4> O = make();
  LONG R = 0, Ignored = 0;
  O->SetRecStartMessage(0, 0, &Ignored);
  char Text[16];
  LONG Len = 16, Count = 4, Low = 0, High = 0;
  for (LONG H : {LONG(0), LONG(999), LONG(1000), LONG(-1), LONG(0x30003E8), LONG(0x7FFFFFFF)}) {
    const std::function<HRESULT()> Calls[] = {
        [&] { return O->CloseVideoCapsule(H, &R); },
        [&] { return O->ReadMovie(H, buffer(Text), &Count, &R); },
        [&] { return O->ReadPlaylist(H, buffer(Text), &Count, &R); },
        [&] { return O->SeekIndex(H, 0, 0, &R); },
        [&] { return O->GetMovieType(H, buffer(Text), &Len, &R); },
        [&] { return O->GetCapsuleName(H, buffer(Text), &Len, &R); },
        [&] { return O->GetMovieByte(H, &Low, &High, &R); },
        [&] { return O->IsPlayList(H, &R); },
        [&] { return O->GetChannel(H, buffer(Text), &Len, &R); },
        [&] { return O->IsRecordingNow(H, &R); },
        [&] { return O->GetMemo(H, buffer(Text), &Len, &R); },
        [&] { return O->WriteMpeg1Index(H, buffer(Text), &Count, &R); },
        [&] { return O->CloseWritableVideoCapsule(H, 10, &R); },
        [&] { return O->GetMovieRecDate(H, &Low, &R); },
        [&] { return O->SeekMovieNext(H, &Low, &High, &R); },
        [&] { return O->SeekMoviePrev(H, &Low, &High, &R); },
        [&] { return O->GetBestIndex(H, &Low, &R); },
        [&] { return O->IsPAL(H, &R); },
    };
    for (size_t I = 0; I < std::size(Calls); ++I) {
      // Set to 5 before each call, so that the 0 expected afterwards must have been written by the
      // call.
      R = 5;
      EXPECT_EQ(Calls[I](), S_FALSE) << "handle " << H << " call " << I;
      EXPECT_EQ(R, 0) << "handle " << H << " call " << I;
    }
  }
  O->GetDbLastError(&R);
  EXPECT_EQ(R, 0) << "an unknown handle is no database error";
}

// Failures that come from the database return S_FALSE like an unknown handle, but also leave a
// code for GetDbLastError. The code is fetched after the failing call, before the next failure can
// replace it.
TEST_F(BadInput, WhatTheDatabaseRefuses) {
  Ref<IQvxserviceRtn4> O = make();
  LONG H = 0, R = 0, Error = 0;
  // Identifiers for which this test has created no tape.
  for (LONG Tape : {LONG(0), LONG(-1), LONG(8001), LONG(100000)}) {
    EXPECT_EQ(O->OpenVideoCapsule(Tape, &H, &R), S_FALSE) << Tape;
    EXPECT_EQ(H, 0);
    O->GetDbLastError(&Error);
    EXPECT_NE(Error, 0) << Tape;
  }
  // Two names refused for opposite reasons, told apart by their codes: 11002 for 300 bytes, 11001
  // for none.
  std::string TooLong(300, 'n'), Empty;
  EXPECT_EQ(O->CreateMpeg1VidoeCapsule(buffer(TooLong), 0, &H, &R), S_FALSE);
  O->GetDbLastError(&Error);
  EXPECT_EQ(Error, 11002);
  EXPECT_EQ(O->CreateMpeg1VidoeCapsule(buffer(Empty), 0, &H, &R), S_FALSE);
  O->GetDbLastError(&Error);
  EXPECT_EQ(Error, 11001);

  // A movie of four bytes, so that the seeks below are clearly out of range.
  DWORD Tape = makeTape("short", "0123");
  ASSERT_EQ(O->OpenVideoCapsule(LONG(Tape), &H, &R), S_OK);
  // Low and high halves form one 64-bit offset: -1 and -1 make -1, before the start, while 0 and 1
  // make 4294967296, far past the fourth byte.
  EXPECT_EQ(O->SeekMovie(H, -1, -1, &R), S_FALSE);
  EXPECT_EQ(O->SeekMovie(H, 0, 1, &R), S_FALSE);
  O->GetDbLastError(&Error);
  EXPECT_NE(Error, 0);
  // Deleted under the open capsule by force: the record is gone.
  ASSERT_EQ(KavoDeleteTape(Me, Tape, 1), 0u);
  LONG Low = 0, High = 0;
  // The handle is still known to the object, so this failure comes from the database and must
  // leave an error, unlike the unknown handles above.
  EXPECT_EQ(O->GetMovieByte(H, &Low, &High, &R), S_FALSE);
  O->GetDbLastError(&Error);
  EXPECT_NE(Error, 0);
  // Closing must work without the record, or the handle of a deleted tape could not be given up.
  EXPECT_EQ(O->CloseVideoCapsule(H, &R), S_OK);
  EXPECT_EQ(R, 1) << "a close always takes the handle back";
}

} // namespace
} // namespace dbaccess::test
