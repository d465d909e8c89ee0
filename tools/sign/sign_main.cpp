// tavisk-sign: signs an installer of the suite so that a player accepts it.
// The private key is a file of 64 hexadecimal digits kept outside every
// machine root (a root holds what a machine trusts, never what signs).
//
//   tavisk-sign --new-key KEYFILE          makes a key; prints its public key
//   tavisk-sign --public KEYFILE           prints the public key
//   tavisk-sign --key KEYFILE INSTALLER    appends the signature trailer
//
// A machine trusts the public key after `tavisk-setup --trust-publisher
// NAME HEX`.
#include "common/installer_signature.h"

#include "platform/kernel/machine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

int fail(const std::string &Why) {
  std::fprintf(stderr, "tavisk-sign: %s\n", Why.c_str());
  return 1;
}

// True when Path lies inside the machine root of this process.
bool insideMachineRoot(const std::string &Path) {
  std::error_code Error;
  const fs::path Root = fs::weakly_canonical(tavisk::kernel::machineRoot(), Error);
  const fs::path File = fs::weakly_canonical(fs::absolute(Path), Error);
  auto R = Root.begin(), F = File.begin();
  for (; R != Root.end() && F != File.end() && *R == *F; ++R, ++F) {
  }
  return R == Root.end();
}

bool readKey(const std::string &Path, tavisk::PublisherKey &Key) {
  std::ifstream In(Path);
  std::string Hex;
  In >> Hex;
  return tavisk::publisherKeyFromHex(Hex, Key);
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc == 3 && std::strcmp(Argv[1], "--new-key") == 0) {
    if (fs::exists(Argv[2]))
      return fail(std::string(Argv[2]) + " exists already");
    if (insideMachineRoot(Argv[2]))
      return fail("a private key is never kept inside a machine root");
    tavisk::PublisherKey Key;
    std::random_device Random;
    for (uint8_t &B : Key)
      B = uint8_t(Random());
    {
      std::ofstream Out(Argv[2]);
      Out << tavisk::publisherKeyHex(Key) << "\n";
      if (!Out)
        return fail(std::string("cannot write ") + Argv[2]);
    }
    fs::permissions(Argv[2], fs::perms::owner_read | fs::perms::owner_write);
    std::printf("%s\n", tavisk::publisherKeyHex(tavisk::publisherPublicKey(Key)).c_str());
    return 0;
  }
  if (Argc == 3 && std::strcmp(Argv[1], "--public") == 0) {
    tavisk::PublisherKey Key;
    if (!readKey(Argv[2], Key))
      return fail(std::string("no key in ") + Argv[2]);
    std::printf("%s\n", tavisk::publisherKeyHex(tavisk::publisherPublicKey(Key)).c_str());
    return 0;
  }
  if (Argc == 4 && std::strcmp(Argv[1], "--key") == 0) {
    if (insideMachineRoot(Argv[2]))
      return fail("the private key lies inside a machine root: move it out");
    tavisk::PublisherKey Key;
    if (!readKey(Argv[2], Key))
      return fail(std::string("no key in ") + Argv[2]);
    const std::string Installer = Argv[3];
    std::string Bytes;
    {
      std::ifstream In(Installer, std::ios::binary);
      if (!In)
        return fail("cannot read " + Installer);
      std::ostringstream All;
      All << In.rdbuf();
      Bytes = All.str();
    }
    // Written beside it and renamed over it: the installer is whole or as it was.
    const std::string Temp = Installer + ".signing";
    {
      std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
      Out << Bytes << tavisk::installerTrailer(Bytes, Key);
      Out.flush();
      if (!Out)
        return fail("cannot write " + Temp);
    }
    std::error_code Error;
    fs::permissions(Temp, fs::status(Installer).permissions(), Error);
    fs::rename(Temp, Installer, Error);
    if (Error)
      return fail("cannot replace " + Installer + ": " + Error.message());
    return 0;
  }
  std::fprintf(stderr, "usage: tavisk-sign --new-key KEYFILE | --public KEYFILE | --key KEYFILE INSTALLER\n");
  return 2;
}
