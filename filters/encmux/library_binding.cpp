#include "filters/encmux/library_binding.h"

#include <cstring>
#include <string>

namespace encmux {

static HRESULT systemError(DWORD Error) { return HRESULT(0x80070000u | (Error & 0xFFFF)); }

static HRESULT lastSystemError() {
  DWORD Error = GetLastError();
  return systemError(Error ? Error : ERROR_INVALID_FUNCTION);
}

static HRESULT installationFolder(std::string &Folder) {
  HKEY Key = nullptr;
  LONG Result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk", 0, KEY_READ, &Key);
  if (Result != ERROR_SUCCESS)
    return systemError(DWORD(Result));
  char Path[261] = {};
  DWORD Type = 0, Size = 260;
  Result = RegQueryValueEx(Key, "Installedpath", nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS)
    return systemError(DWORD(Result));
  Folder.assign(Path, strnlen(Path, 260));
  return S_OK;
}

HRESULT LoadedLibrary::load(const char *FileName) {
  free();
  std::string Folder;
  if (HRESULT Result = installationFolder(Folder); FAILED(Result))
    return Result;
  char Previous[MAX_PATH + 1] = {};
  if (!GetCurrentDirectory(MAX_PATH, Previous))
    return lastSystemError();
  if (!SetCurrentDirectory(Folder.c_str()))
    return lastSystemError();
  Module = LoadLibrary(FileName);
  HRESULT Result = Module ? S_OK : lastSystemError();
  SetCurrentDirectory(Previous);
  return Result;
}

void LoadedLibrary::free() {
  if (Module)
    FreeLibrary(Module);
  Module = nullptr;
}

template <typename T> static bool take(const LoadedLibrary &Library, const char *Name, T &Function) {
  Function = reinterpret_cast<T>(reinterpret_cast<void *>(Library.function(Name)));
  return Function != nullptr;
}

HRESULT bindPsmux(LoadedLibrary &Library, PsmuxBinding &B) {
  if (HRESULT Result = Library.load("psmux.dll"); FAILED(Result))
    return Result;
  if (take(Library, "dwCorvaneMpegEncInitPSQvx", B.Init) && take(Library, "dwCorvaneMpegEncSetupPSQvx", B.Setup) &&
      take(Library, "dwCorvaneMpegEncGetSystemHeaderPSQvx", B.GetSystemHeader) &&
      take(Library, "dwCorvaneMpegEncPutVideoDataPSQvx", B.PutVideoData) &&
      take(Library, "dwCorvaneMpegEncPutAudioDataPSQvx", B.PutAudioData) &&
      take(Library, "dwCorvaneMpegEncGetMuxDataPSQvx", B.GetMuxData) &&
      take(Library, "dwCorvaneMpegEncGetLastMuxDataPSQvx", B.GetLastMuxData) &&
      take(Library, "dwCorvaneMpegEncFlusMuxDataPSQvx", B.FlusMuxData) &&
      take(Library, "vCorvaneMpegEncExitPSQvx", B.Exit) && take(Library, "dwCorvaneMpegEncGetInfoPSQvx", B.GetInfo))
    return S_OK;
  HRESULT Result = lastSystemError();
  Library.free();
  B = {};
  return Result;
}

HRESULT bindQualtab(LoadedLibrary &Library, HardwareCodeFunction &Function) {
  if (HRESULT Result = Library.load("qualtab.dll"); FAILED(Result))
    return Result;
  if (take(Library, "QualtabGetHardwareNameCodeFromModel", Function))
    return S_OK;
  HRESULT Result = lastSystemError();
  Library.free();
  return Result;
}

} // namespace encmux
