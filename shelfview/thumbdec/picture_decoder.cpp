#include "shelfview/thumbdec/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace shelfview {

namespace {

template <class Fn> Fn entry(HMODULE Library, const char *Name) {
  // Through the generic function pointer type, which every entry converts
  // to and from without a warning about the signatures differing.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(Library, Name)));
}

// The decoder's routines need MMX; the processor's own answer decides.
bool processorHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

// The path an installation stored for the library, or empty.
std::string registeredPath(const char *LibraryName) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CPictureDecoder::kSharedDllsKey, 0, KEY_QUERY_VALUE, &Key) != ERROR_SUCCESS)
    return {};
  char Path[MAX_PATH + 1] = {};
  DWORD Bytes = MAX_PATH;
  DWORD Type = 0;
  const LONG Read = RegQueryValueEx(Key, LibraryName, nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Bytes);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || Type != REG_SZ)
    return {};
  return std::string(Path, strnlen(Path, MAX_PATH));
}

HMODULE loadDecoderLibrary(const char *LibraryName) {
  if (HMODULE Library = LoadLibrary(LibraryName))
    return Library;
  const std::string Path = registeredPath(LibraryName);
  return Path.empty() ? nullptr : LoadLibrary(Path.c_str());
}

// The guard behind the data: wherever the decoder's search for the next
// start code ends, it finds a sequence error code there.
constexpr uint8_t kGuard[CPictureDecoder::kGuardBytes] = {0, 0, 0, 0, 0, 0, 1, 0xB4, 0, 0, 0, 0, 0, 0, 1, 0xB4};

} // namespace

CPictureDecoder::CPictureDecoder(const char *LibraryName) {
  Library = loadDecoderLibrary(LibraryName ? LibraryName : kLibraryName);
  if (!Library || !bind(Library) || !processorHasMmx())
    return;
  if (InitCall(&Handle, &Cur, &End, &BitOffset) != 0 || !Handle) {
    Handle = nullptr;
    return;
  }
  Available = true;
}

CPictureDecoder::~CPictureDecoder() {
  if (Handle && ExitCall)
    ExitCall(Handle);
  Handle = nullptr;
  if (Library)
    FreeLibrary(Library);
}

bool CPictureDecoder::bind(HMODULE Module) {
  // In this order: the first missing call ends the binding.
  if (!(InitCall = entry<Mpeg2DecInitFn>(Module, "Mpeg2DecInit")))
    return false;
  if (!(ExitCall = entry<Mpeg2DecHandleFn>(Module, "Mpeg2DecExit")))
    return false;
  if (!(AFrameCall = entry<Mpeg2DecAFrameFn>(Module, "Mpeg2DecAFrame")))
    return false;
  DisconCall = entry<Mpeg2DecHandleFn>(Module, "Mpeg2DecDiscon");
  return DisconCall != nullptr;
}

void CPictureDecoder::SetBufferSize(size_t Bytes) {
  Storage.reset(Bytes ? new uint8_t[Bytes] : nullptr);
  Size = Storage ? Bytes : 0;
  Base = Cur = End = Storage.get();
  BitOffset = 0;
  Scan = {};
  Buffered = 0;
}

void CPictureDecoder::Reset() {
  Base = Cur = End = Storage.get();
  BitOffset = 0;
  Scan = {};
  Buffered = 0;
  if (Available)
    DisconCall(Handle);
}

size_t CPictureDecoder::Feed(const uint8_t *Data, size_t Length) {
  if (!Base || Cur < Base || End < Cur || size_t(End - Base) > Size || (!Data && Length))
    return 0;
  const size_t Held = size_t(End - Base);
  const size_t Room = Size > Held + kGuardBytes ? Size - Held - kGuardBytes : 0;
  const size_t Take = std::min(Room, Length);
  uint8_t *To = Storage.get() + Held;
  std::memcpy(To, Data, Take);
  const uint32_t Before = Scan.Pictures;
  mvdec::scanStartCodes(Scan, To, uint32_t(Take));
  Buffered += int(Scan.Pictures - Before);
  End = To + Take;
  if (Size - size_t(End - Base) >= kGuardBytes)
    std::memcpy(Storage.get() + (End - Base), kGuard, kGuardBytes);
  return Take;
}

int CPictureDecoder::DecodeFrame(DecodeFrameDesc *Desc) {
  if (!Available || !Desc || AFrameCall(Handle, Desc) != 0)
    return kFailed;
  if (!Desc->skipped && !Desc->outputBuffer)
    return kFailed;
  if (Buffered > 0)
    --Buffered;
  return 0;
}

} // namespace shelfview
