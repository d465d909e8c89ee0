// The libraries the filter loads at run time from the installation folder
// ("Installedpath") or beside its own registered module: psmux, whose ten
// functions the worker calls, and qualtab, of which it takes one. Tests give
// the worker a binding of their own.
#pragma once

#include "codec/psmux/psmux.h"

#include "platform/kernel/kernel.h"

namespace encmux {

struct PsmuxBinding {
  decltype(&dwCorvaneMpegEncInitPSQvx) Init = nullptr;
  decltype(&dwCorvaneMpegEncSetupPSQvx) Setup = nullptr;
  decltype(&dwCorvaneMpegEncGetSystemHeaderPSQvx) GetSystemHeader = nullptr;
  decltype(&dwCorvaneMpegEncPutVideoDataPSQvx) PutVideoData = nullptr;
  decltype(&dwCorvaneMpegEncPutAudioDataPSQvx) PutAudioData = nullptr;
  decltype(&dwCorvaneMpegEncGetMuxDataPSQvx) GetMuxData = nullptr;
  decltype(&dwCorvaneMpegEncGetLastMuxDataPSQvx) GetLastMuxData = nullptr;
  decltype(&dwCorvaneMpegEncFlusMuxDataPSQvx) FlusMuxData = nullptr;
  decltype(&vCorvaneMpegEncExitPSQvx) Exit = nullptr;
  decltype(&dwCorvaneMpegEncGetInfoPSQvx) GetInfo = nullptr;
};

// A psmux word that means the call failed (severity 1).
inline bool psmuxFailed(DWORD Word) { return ((Word >> 16) & 0xFF) == 1; }

// A library loaded from the installation folder, freed with the object.
class LoadedLibrary {
public:
  LoadedLibrary() = default;
  ~LoadedLibrary() { free(); }
  LoadedLibrary(const LoadedLibrary &) = delete;
  LoadedLibrary &operator=(const LoadedLibrary &) = delete;

  // Loads FileName by its full path, from the installation folder or else
  // beside the filter's registered module, with the installation folder as
  // the current directory meanwhile. S_OK, or 0x80070000 OR the system error.
  HRESULT load(const char *FileName);
  // The function's address, or null with the system error noted.
  FARPROC function(const char *Name) const { return Module ? GetProcAddress(Module, Name) : nullptr; }
  void free();

private:
  HMODULE Module = nullptr;
};

// Loads psmux and takes its ten functions, in their order.
HRESULT bindPsmux(LoadedLibrary &Library, PsmuxBinding &Binding);
// Loads qualtab and takes the model's hardware code function.
using HardwareCodeFunction = int (*)();
HRESULT bindQualtab(LoadedLibrary &Library, HardwareCodeFunction &Function);

} // namespace encmux
