#include "filters/encmux/library_binding.h"
#include "filters/encmux/encmux.h"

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

// The folder, with its backslash, of the file the registry names as the
// filter's own server: the suite's modules are installed together, so the
// libraries lie beside it wherever the filter was registered from. Empty when
// the class is not registered.
static std::string registeredServerFolder() {
  char Clsid[40] = {};
  if (!StringFromGUID2(CLSID_Encmux, Clsid, int(sizeof Clsid)))
    return {};
  const std::string SubKey = std::string("CLSID\\") + Clsid + "\\InprocServer32";
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, SubKey.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  char Path[MAX_PATH + 1] = {};
  DWORD Type = 0, Size = MAX_PATH;
  const LONG Result = RegQueryValueEx(Key, nullptr, nullptr, &Type, reinterpret_cast<BYTE *>(Path), &Size);
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS || Type != REG_SZ)
    return {};
  const std::string Server(Path, strnlen(Path, MAX_PATH));
  const size_t Slash = Server.find_last_of('\\');
  return Slash == std::string::npos ? std::string() : Server.substr(0, Slash + 1);
}

static std::string withSlash(const std::string &Folder) {
  return Folder.empty() || Folder.back() == '\\' ? Folder : Folder + '\\';
}

// Loads FileName by its full path, from the installation folder or, when it is
// not there, from the folder of the filter's registered server; never by a
// bare name, which would search the folder of whatever program created the
// filter.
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
  Module = LoadLibrary((withSlash(Folder) + FileName).c_str());
  if (!Module && GetLastError() == ERROR_MOD_NOT_FOUND) {
    if (const std::string Beside = registeredServerFolder(); !Beside.empty())
      Module = LoadLibrary((Beside + FileName).c_str());
  }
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
