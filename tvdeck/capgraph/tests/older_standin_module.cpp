// The older capture component as the viewer meets it on a machine that has
// one: the scripted stand-in in a module of its own, registered under the
// older class, so a viewer started as a process creates it. What it answers
// comes from TAVISK_OLDER_STANDIN, "name=value" pairs separated by ';':
// status (the manager's recording status) and value10 (hardware value 10).
#include "tvdeck/capgraph/capgraph_binding.h"
#include "tvdeck/capgraph/tests/fake_component.h"

#include <cstdlib>
#include <string>

namespace {

void readScript() {
  const char *Text = std::getenv("TAVISK_OLDER_STANDIN");
  std::string Rest = Text ? Text : "";
  while (!Rest.empty()) {
    const size_t End = Rest.find(';');
    const std::string Pair = Rest.substr(0, End);
    Rest = End == std::string::npos ? "" : Rest.substr(End + 1);
    const size_t Equals = Pair.find('=');
    if (Equals == std::string::npos)
      continue;
    const std::string Name = Pair.substr(0, Equals);
    const DWORD Value = DWORD(std::strtoul(Pair.c_str() + Equals + 1, nullptr, 0));
    if (Name == "status")
      tvdeck::test::fakeScript().RecordingStatus = Value;
    else if (Name == "value10")
      tvdeck::test::fakeScript().HardwareValue10 = Value;
  }
}

CUnknown *createOlder(LPUNKNOWN Outer, HRESULT *Result) {
  readScript();
  *Result = S_OK;
  return new tvdeck::test::FakeComponent(Outer);
}

} // namespace

CFactoryTemplate g_Templates[] = {
    {"Older capture component (stand-in)", &CLSID_CapgraphOlder, createOlder, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
