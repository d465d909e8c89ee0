// tavisk-setup: creates or updates a machine root (the one TAVISK_ROOT names,
// or the default) with the suite installed from this build.
//
//   tavisk-setup [--root FOLDER] [--trust-publisher NAME HEXKEY]...
//
// A trusted publisher's key (tavisk-sign prints it) lets the network player
// accept installers that key signed.
#include "tools/setup/resident.h"
#include "tools/setup/setup.h"

#include "common/installer_signature.h"

#include "platform/kernel/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

int main(int Argc, char **Argv) {
  TaviskAttachLinkedLibraries();
  std::vector<std::pair<std::string, tavisk::PublisherKey>> Publishers;
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--root") == 0 && I + 1 < Argc) {
      ::setenv("TAVISK_ROOT", Argv[++I], 1);
      continue;
    }
    tavisk::PublisherKey Key;
    if (std::strcmp(Argv[I], "--trust-publisher") == 0 && I + 2 < Argc &&
        tavisk::publisherKeyFromHex(Argv[I + 2], Key)) {
      Publishers.emplace_back(Argv[I + 1], Key);
      I += 2;
      continue;
    }
    std::fprintf(stderr, "usage: tavisk-setup [--root FOLDER] [--trust-publisher NAME HEXKEY]...\n");
    return 2;
  }
  tavisk::setup::Installation Where = tavisk::setup::defaultInstallation();
  Where.ModelHardware = tavisk::setup::PersonalMachineHardware;
  std::string Error;
  if (!tavisk::setup::setUpMachine(Where, &Error) || !tavisk::setup::registerResidentPrograms(Where, &Error)) {
    std::fprintf(stderr, "tavisk-setup: %s\n", Error.c_str());
    return 1;
  }
  for (const auto &[Name, Key] : Publishers)
    if (!tavisk::trustPublisherKey(Name, Key)) {
      std::fprintf(stderr, "tavisk-setup: cannot record the publisher %s\n", Name.c_str());
      return 1;
    }
  std::printf("machine root   %s\n", tavisk::kernel::machineRoot().c_str());
  std::printf("programs       %s\n", Where.ProgramFolder.c_str());
  std::printf("installation   %s\n", Where.InstallFolder.c_str());
  std::printf("database       %s\n", Where.DataFolder.c_str());
  return 0;
}
