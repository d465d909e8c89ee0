/*
 * Tries to create each of the player's three filter classes and, where that fails, has
 * RegisterComponentFile register the class from its file in the program folder. The loop goes on
 * after a failed registration, so one bad file does not keep the others from being registered.
 * Creation is not tried again afterwards.
 */
#include "roamview/graph/component_probe.h"

#include "roamview/graph/component_registration.h"

#include "filters/madecfilt/madecfilt.h"
#include "mvdecfilt/mvdecfilt.h"
#include "netsrcfilt/netsrcfilt.h"

#include "platform/com/com.h"
#include "platform/dshow/dshow.h"

namespace roamview {
namespace {

bool creatable(REFCLSID Class) {
  IBaseFilter *Filter = nullptr;
  if (FAILED(CoCreateInstance(Class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void **>(&Filter))) ||
      !Filter)
    return false;
  Filter->Release();
  return true;
}

} // namespace

int ProbeComponents(const std::string &ProgramFolder) {
  struct Component {
    const CLSID *Class;
    const char *File;
  } const Components[] = {
      {&CLSID_NetSourceFilter, "netsrcfilt.dll"},
      {&CLSID_MpegVideoDecoder, "roamvdec.dll"},
      {&CLSID_MadecFilter, "roamadec.dll"},
  };
  std::string Folder = ProgramFolder;
  // One trailing backslash is dropped because the loop adds its own: "C:\Player\" and "C:\Player"
  // both give "C:\Player\netsrcfilt.dll".
  if (!Folder.empty() && Folder.back() == '\\')
    Folder.pop_back();
  int Result = 1;
  for (const Component &C : Components) {
    if (creatable(*C.Class))
      continue;
    if (RegisterComponentFile(Folder + "\\" + C.File, 1) == ComponentEntryFailed)
      Result = 0;
  }
  return Result;
}

} // namespace roamview
