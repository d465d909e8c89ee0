// A second process for the mixer's tests.
//
//   mixer_peer set CONTROL VALUE   sets the uniform value of control CONTROL
//                                  of mixer device 0; exit code: the result
#include "platform/mm/mm.h"

#include <cstdlib>
#include <cstring>

int main(int Argc, char **Argv) {
  if (Argc != 4 || strcmp(Argv[1], "set") != 0)
    return 100;
  MIXERCONTROLDETAILS Details{};
  MIXERCONTROLDETAILS_UNSIGNED Value{DWORD(strtoul(Argv[3], nullptr, 10))};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = DWORD(strtoul(Argv[2], nullptr, 10));
  Details.cChannels = 1;
  Details.cbDetails = sizeof Value;
  Details.paDetails = &Value;
  return int(mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(0), &Details, MIXER_OBJECTF_MIXER));
}
