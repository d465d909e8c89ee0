// The benchmark's renderers: a module that serves the video renderer's and
// the audio renderer's classes with the platform's null renderer, so that a
// graph built by class identifier decodes into renderers that throw each
// sample away. Registered in the benchmark's own machine root only.
#include "platform/com/com.h"
#include "platform/com/registration.h"
#include "platform/com/server.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/render_interfaces.h"

namespace {

HRESULT nullRenderer(IUnknown *, REFIID Iid, void **Object) {
  return CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, Iid, Object);
}

const tavisk::com::ClassEntry Classes[] = {
    {&CLSID_VideoRenderer, nullRenderer, false},
    {&CLSID_DSoundRender, nullRenderer, false},
};

} // namespace

extern "C" TAVISK_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  return tavisk::com::getClassObject(Classes, Clsid, Iid, Object);
}

extern "C" TAVISK_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

extern "C" TAVISK_EXPORT HRESULT DllRegisterServer() {
  for (const tavisk::com::ClassEntry &Entry : Classes) {
    tavisk::com::ClassRegistration R;
    R.Clsid = *Entry.Clsid;
    R.Name = "Null Renderer";
    R.ServerPath = tavisk::com::moduleSuitePath(reinterpret_cast<const void *>(&DllGetClassObject));
    if (FAILED(tavisk::com::registerClass(R)))
      return SELFREG_E_CLASS;
  }
  return S_OK;
}
