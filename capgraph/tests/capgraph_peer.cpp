// Another client program for the process tests: makes a window, holds the
// single-instance mutexes named on its command line, writes its window
// into the per-user values named there and then serves its window until it
// is killed.
//   capgraph_peer mutex:tvdeck value:hwndVR value:hwndGraphUserTV dword:Recording_Status=5
#include "capgraph/reg_key.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "CapgraphPeer";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "CapgraphPeer", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!Window)
    return 2;
  std::vector<HANDLE> Held;
  for (int I = 1; I < Argc; ++I) {
    std::string Arg = Argv[I];
    if (Arg.rfind("mutex:", 0) == 0) {
      Held.push_back(CreateMutex(nullptr, FALSE, Arg.substr(6).c_str()));
    } else if (Arg.rfind("value:", 0) == 0) {
      capgraph::setUserDword(Arg.substr(6).c_str(), capgraph::valueOf(Window));
    } else if (Arg.rfind("dword:", 0) == 0) {
      // '_' stands for a blank in the value name.
      size_t Equals = Arg.find('=');
      if (Equals == std::string::npos)
        return 3;
      std::string Name = Arg.substr(6, Equals - 6);
      for (char &C : Name)
        if (C == '_')
          C = ' ';
      capgraph::setUserDword(Name.c_str(), DWORD(std::strtoul(Arg.c_str() + Equals + 1, nullptr, 10)));
    }
  }
  // Ready: the test waits for this value before it looks.
  capgraph::setUserDword("PeerReady", capgraph::valueOf(Window));
  MSG Msg;
  while (GetMessage(&Msg, nullptr, 0, 0) > 0)
    DispatchMessage(&Msg);
  return 0;
}
