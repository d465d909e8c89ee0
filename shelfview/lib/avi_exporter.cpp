/*
 * Binds the AVI export library at run time and wraps the object it makes as an AviExporter. The
 * factory hands out an exporter only after Load has found all five calls and made the object,
 * which is why Init, PutStream and Exit use their pointers unchecked. The exporter owns both the
 * module and the object.
 */
#include "shelfview/lib/avi_exporter.h"

#include "platform/kernel/kernel.h"

namespace shelfview {

namespace {

struct AviExportState;
using CreateCall = AviExportState *(*)();
using InitCall = int32_t (*)(AviExportState *, uint32_t, const char *);
using PutCall = int32_t (*)(AviExportState *, const uint8_t *, uint32_t);
using ExitCall = int32_t (*)(AviExportState *);
using DeleteCall = void (*)(AviExportState *);

// A call of the library by its name, as the type it has.
template <typename Call> Call callNamed(HMODULE Module, const char *Name) {
  // Nothing checks the type: the alias given as Call has to match the library's function.
  return reinterpret_cast<Call>(reinterpret_cast<void *>(GetProcAddress(Module, Name)));
}

class LibraryExporter : public AviExporter {
public:
  // The object goes first, because the code that deletes it lives in the module. The checks allow
  // for a Load that stopped halfway.
  ~LibraryExporter() override {
    if (Object && Delete)
      Delete(Object);
    if (Module)
      FreeLibrary(Module);
  }
  bool Load() {
    Module = LoadLibrary("aviexport.dll");
    if (!Module)
      return false;
    auto Create = callNamed<CreateCall>(Module, "CaviexportCreateInstance");
    InitFn = callNamed<InitCall>(Module, "CaviexportInit");
    PutFn = callNamed<PutCall>(Module, "CaviexportPutStream");
    ExitFn = callNamed<ExitCall>(Module, "CaviexportExit");
    Delete = callNamed<DeleteCall>(Module, "CaviexportDeleteInstance");
    if (!Create || !InitFn || !PutFn || !ExitFn || !Delete)
      return false;
    Object = Create();
    return Object != nullptr;
  }
  int32_t Init(uint32_t BlockSize, const std::string &Pattern) override {
    return InitFn(Object, BlockSize, Pattern.c_str());
  }
  int32_t PutStream(const uint8_t *Data, uint32_t Length) override { return PutFn(Object, Data, Length); }
  void Exit() override { ExitFn(Object); }

private:
  HMODULE Module = nullptr;
  AviExportState *Object = nullptr;
  InitCall InitFn = nullptr;
  PutCall PutFn = nullptr;
  ExitCall ExitFn = nullptr;
  DeleteCall Delete = nullptr;
};

} // namespace

AviExporterFactory libraryAviExporter() {
  return []() -> std::unique_ptr<AviExporter> {
    auto E = std::make_unique<LibraryExporter>();
    // Dropping E here also unloads a module that was loaded but lacked a call.
    if (!E->Load())
      return nullptr;
    return E;
  };
}

} // namespace shelfview
