/*
 * Packs each method's arguments into VARIANTs in their declared order and hands them to call(),
 * which does the one Invoke and unwraps a LONG answer. Having no server, a failed Invoke and an
 * answer of another type all come back as 0, so a caller cannot tell them from the server's own
 * "no". A server must come from the constructor or create() before calls have any effect. The
 * object holds one reference to it until destruction.
 */
#include "mpegdown/engine/dbaccess_driver.h"

#include "dbaccess/dbaccess.h"

#include <algorithm>
#include <vector>

namespace mpegdown {

namespace {

VARIANT byValue(LONG V) {
  VARIANT A;
  VariantInit(&A);
  A.vt = VT_I4;
  A.lVal = V;
  return A;
}

// The VARIANT carries the caller's own pointer, so the server writes straight into that variable,
// which must outlive the call. Nothing here owns or frees it.
VARIANT byRef(LONG *P) {
  VARIANT A;
  VariantInit(&A);
  A.vt = VT_I4 | VT_BYREF;
  A.plVal = P;
  return A;
}

// A buffer or text goes as the address of its bytes.
VARIANT bytes(const void *P) { return byRef(reinterpret_cast<LONG *>(const_cast<void *>(P))); }

LONG low(uint64_t V) { return LONG(uint32_t(V)); }
LONG high(uint64_t V) { return LONG(uint32_t(V >> 32)); }
// Both halves pass through uint32_t because a LONG half may be negative: 0x180000000 splits into
// low -2147483648 and high 1, and sign-extending that low half would overwrite the high one with
// ones.
uint64_t join(LONG Low, LONG High) { return uint64_t(uint32_t(High)) << 32 | uint32_t(Low); }

} // namespace

DbaccessDriver::DbaccessDriver(IDispatch *Server) : Server(Server) {
  if (Server)
    Server->AddRef();
}

// Balances either the constructor's AddRef or the reference that create() obtained.
DbaccessDriver::~DbaccessDriver() {
  if (Server)
    Server->Release();
}

bool DbaccessDriver::create() {
  // Keeps a server that is already held; creating another would overwrite the pointer and leak its
  // reference.
  if (Server)
    return true;
  CLSID Clsid;
  if (FAILED(CLSIDFromProgID(DBACCESS_PROGID_RTN4, &Clsid)))
    return false;
  void *Made = nullptr;
  // COM must already be initialised on the calling thread, or this fails and create() returns
  // false.
  if (FAILED(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &Made)))
    return false;
  // CoCreateInstance returns the pointer with a reference already counted, so no AddRef follows.
  Server = static_cast<IDispatch *>(Made);
  return true;
}

LONG DbaccessDriver::call(DISPID Id, std::initializer_list<VARIANT> Args) {
  if (!Server)
    return 0;
  // Dispatch arguments travel last first.
  std::vector<VARIANT> Backwards(Args.begin(), Args.end());
  // For ReadMovie this puts Count in rgvarg[0], Buffer in rgvarg[1] and Handle in rgvarg[2].
  std::reverse(Backwards.begin(), Backwards.end());
  DISPPARAMS Params{};
  Params.rgvarg = Backwards.empty() ? nullptr : Backwards.data();
  Params.cArgs = UINT(Backwards.size());
  VARIANT Answer;
  VariantInit(&Answer);
  UINT ArgError = 0;
  LONG Result = 0;
  if (SUCCEEDED(Server->Invoke(Id, IID_NULL, 0, DISPATCH_METHOD, &Params, &Answer, nullptr, &ArgError)) &&
      Answer.vt == VT_I4)
    Result = Answer.lVal;
  // Frees whatever an answer of another type may hold, such as a string. The arguments need no
  // clearing, as they hold only numbers and borrowed pointers.
  VariantClear(&Answer);
  return Result;
}

LONG DbaccessDriver::OpenVideoCapsule(LONG CapsuleID, LONG *Handle) {
  return call(DISPID_OpenVideoCapsule, {byValue(CapsuleID), byRef(Handle)});
}
LONG DbaccessDriver::CloseVideoCapsule(LONG Handle) { return call(DISPID_CloseVideoCapsule, {byValue(Handle)}); }
LONG DbaccessDriver::ReadMovie(LONG Handle, void *Buffer, LONG *Count) {
  return call(DISPID_ReadMovie, {byValue(Handle), bytes(Buffer), byRef(Count)});
}
// The 64-bit offset travels as two arguments, low half first.
LONG DbaccessDriver::SeekMovie(LONG Handle, uint64_t Offset) {
  return call(DISPID_SeekMovie, {byValue(Handle), byValue(low(Offset)), byValue(high(Offset))});
}
LONG DbaccessDriver::GetMovieType(LONG Handle, char *Text, LONG *Size) {
  return call(DISPID_GetMovieType, {byValue(Handle), bytes(Text), byRef(Size)});
}
LONG DbaccessDriver::GetCapsuleName(LONG Handle, char *Text, LONG *Size) {
  return call(DISPID_GetCapsuleName, {byValue(Handle), bytes(Text), byRef(Size)});
}
LONG DbaccessDriver::GetMovieByte(LONG Handle, uint64_t *Bytes) {
  // Starting from zero makes *Bytes 0, not a stale value, when the call fails before the server
  // writes.
  LONG Low = 0, High = 0;
  const LONG R = call(DISPID_GetMovieByte, {byValue(Handle), byRef(&Low), byRef(&High)});
  *Bytes = join(Low, High);
  return R;
}
LONG DbaccessDriver::IsMpeg2(LONG Handle) { return call(DISPID_IsMpeg2, {byValue(Handle)}); }
LONG DbaccessDriver::IsMpeg1(LONG Handle) { return call(DISPID_IsMpeg1, {byValue(Handle)}); }
LONG DbaccessDriver::IsPlayList(LONG Handle) { return call(DISPID_IsPlayList, {byValue(Handle)}); }
LONG DbaccessDriver::GetMovieLength(LONG Handle, LONG *Milliseconds) {
  return call(DISPID_GetMovieLength, {byValue(Handle), byRef(Milliseconds)});
}
LONG DbaccessDriver::IsRecordingNow(LONG Handle) { return call(DISPID_IsRecordingNow, {byValue(Handle)}); }
LONG DbaccessDriver::ReadIndex(LONG Handle, void *Buffer, LONG *Count) {
  return call(DISPID_ReadIndex, {byValue(Handle), bytes(Buffer), byRef(Count)});
}
LONG DbaccessDriver::SeekIndex(LONG Handle, uint64_t Offset) {
  return call(DISPID_SeekIndex, {byValue(Handle), byValue(low(Offset)), byValue(high(Offset))});
}
LONG DbaccessDriver::SetRecStartMessage(LONG Window, LONG Message) {
  return call(DISPID_SetRecStartMessage, {byValue(Window), byValue(Message)});
}
LONG DbaccessDriver::GetIndexByte(LONG Handle, uint64_t *Bytes) {
  LONG Low = 0, High = 0;
  const LONG R = call(DISPID_GetIndexByte, {byValue(Handle), byRef(&Low), byRef(&High)});
  *Bytes = join(Low, High);
  return R;
}
LONG DbaccessDriver::IsNoMovie(LONG Handle) { return call(DISPID_IsNoMovie, {byValue(Handle)}); }
LONG DbaccessDriver::CreateMpeg1VidoeCapsule(const std::string &Name, LONG SourceHandle, LONG *Handle) {
  return call(DISPID_CreateMpeg1VidoeCapsule, {bytes(Name.c_str()), byValue(SourceHandle), byRef(Handle)});
}
LONG DbaccessDriver::WriteMpeg1Movie(LONG Handle, const void *Buffer, LONG *Count) {
  return call(DISPID_WriteMpeg1Movie, {byValue(Handle), bytes(Buffer), byRef(Count)});
}
LONG DbaccessDriver::WriteMpeg1Index(LONG Handle, const void *Buffer, LONG *Count) {
  return call(DISPID_WriteMpeg1Index, {byValue(Handle), bytes(Buffer), byRef(Count)});
}
LONG DbaccessDriver::CloseWritableVideoCapsule(LONG Handle, LONG Milliseconds) {
  return call(DISPID_CloseWritableVideoCapsule, {byValue(Handle), byValue(Milliseconds)});
}
LONG DbaccessDriver::CreateMpeg1OptionFiles(LONG SourceHandle, const std::string &BasePath) {
  return call(DISPID_CreateMpeg1OptionFiles, {byValue(SourceHandle), bytes(BasePath.c_str())});
}
LONG DbaccessDriver::GetMpeg1MaxRecording(LONG *Milliseconds) {
  return call(DISPID_GetMpeg1MaxRecording, {byRef(Milliseconds)});
}
LONG DbaccessDriver::IsError(LONG Handle) { return call(DISPID_IsError, {byValue(Handle)}); }
LONG DbaccessDriver::IsNotice() { return call(DISPID_IsNotice, {}); }
LONG DbaccessDriver::IsPAL(LONG Handle) { return call(DISPID_IsPAL, {byValue(Handle)}); }

std::string DbaccessDriver::capsuleName(LONG Handle, size_t BufferBytes) {
  // The buffer has one byte more than the size told to the server: with 256, index 256 stays free
  // for the terminator set below, even if the name fills all 256 bytes.
  std::vector<char> Text(BufferBytes + 1, 0);
  LONG Size = LONG(BufferBytes);
  if (!GetCapsuleName(Handle, Text.data(), &Size))
    return {};
  Text[BufferBytes] = 0;
  return Text.data();
}

} // namespace mpegdown
