// The platform security check: the outside media-platform security library
// approves a peer for one of this computer's network interfaces. Without
// the library (the usual case) no peer is approved.
#include "tvserver/app/app_state.h"
#include "tvserver/app/registry_value.h"

#include "platform/net/net.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tvserver {

namespace {

constexpr const char *InstallKey =
    "Software\\Corvane Corporation\\Orvo Media Platform\\2.0\\System\\Install";
constexpr DWORD ApiVersion = 0x10001;

// The library's records, with pointer-sized fields where the library keeps
// pointers.
struct NicNode {
  NicNode *Next;
  BYTE Reserved[24];
  const BYTE *Address; // four bytes a.b.c.d
};
// The caller fills Size with the record's own sizeof, and the records hold pointers to the
// addresses, not copies.
struct NicQuery {
  DWORD Size;
  DWORD AddressLength;
  const ULONG *Address; // IPv4, network order
  const wchar_t *TaskName;
  DWORD Reserved[4];
};
struct PeerQuery {
  DWORD Size;
  DWORD Reserved0;
  DWORD AddressLength;
  const ULONG *Address; // IPv4, network order
  DWORD Reserved[4];
};
struct AuthResult {
  DWORD Size;
  LONG Result;
};

using EnumAllowedNicFn = LONG (*)(DWORD Version, DWORD Flags, NicNode **List, void **Memory);
using CheckTaskAuthFn = LONG (*)(DWORD Version, DWORD Flags, LONG Task, NicQuery *Nic,
                                 PeerQuery *Peer, AuthResult *Result);
using DestroyMemoryFn = LONG (*)(void *Memory, DWORD Flags);

// Guards CachedPath, since peers are checked from connection threads.
std::mutex PathLock;
std::string CachedPath;

// Both registry values are needed. "C:\sec" and "a.dll" join to "C:\sec\a.dll", and a folder
// already ending in a backslash gets no second one. A path once found is kept until the process
// ends; while it is missing, each call looks again.
std::string libraryPath() {
  std::lock_guard<std::mutex> Hold(PathLock);
  if (CachedPath.empty()) {
    auto Folder = readRegText(HKEY_LOCAL_MACHINE, InstallKey, "$PATH", 291);
    auto File = readRegText(HKEY_LOCAL_MACHINE, InstallKey, "$FILE-OMPSEC", 291);
    if (Folder && File && !Folder->empty() && !File->empty())
      CachedPath = Folder->back() == '\\' ? *Folder + *File : *Folder + "\\" + *File;
  }
  return CachedPath;
}

// Null when the export is missing. The cast cannot check the signature, so Fn must match what the
// library really exports.
template <class Fn> Fn exportOf(HMODULE Library, const char *Name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(Library, Name)));
}

ULONG networkOrder(const std::string &Dotted) { return inet_addr(Dotted.c_str()); }

// Frees the module on every return path of the check; pointers taken from it must not outlive this
// object.
class LoadedLibrary {
public:
  explicit LoadedLibrary(const std::string &Path) : Module(LoadLibrary(Path.c_str())) {}
  ~LoadedLibrary() {
    if (Module)
      FreeLibrary(Module);
  }
  LoadedLibrary(const LoadedLibrary &) = delete;
  LoadedLibrary &operator=(const LoadedLibrary &) = delete;
  HMODULE get() const { return Module; }

private:
  HMODULE Module;
};

} // namespace

bool platformSecurityCheck(const std::string &DottedPeer) {
  std::string Path = libraryPath();
  if (Path.empty())
    return false;
  LoadedLibrary Library(Path);
  if (!Library.get())
    return false;
  auto CheckTaskAuth = exportOf<CheckTaskAuthFn>(Library.get(), "OMPSCheckTaskAuth");
  auto EnumAllowedNic = exportOf<EnumAllowedNicFn>(Library.get(), "OMPSEnumAllowedNIC");
  auto DestroyMemory = exportOf<DestroyMemoryFn>(Library.get(), "OMPSDestroyMemory");
  // All three are required before the first call, because a list obtained without DestroyMemory
  // could not be released.
  if (!CheckTaskAuth || !EnumAllowedNic || !DestroyMemory)
    return false;

  // The addresses are copied out as text, because the nodes must not be used once DestroyMemory
  // has run. A failed enumeration leaves this empty, and the peer is then refused.
  std::vector<std::string> Interfaces;
  NicNode *List = nullptr;
  void *Memory = nullptr;
  if (EnumAllowedNic(ApiVersion, 0, &List, &Memory) == 0) {
    std::printf("OMPSEnumAllowedNIC:");
    for (NicNode *Node = List; Node; Node = Node->Next) {
      if (!Node->Address)
        continue;
      char Dotted[16];
      std::snprintf(Dotted, sizeof Dotted, "%d.%d.%d.%d", Node->Address[0], Node->Address[1],
                    Node->Address[2], Node->Address[3]);
      Interfaces.emplace_back(Dotted);
    }
    DestroyMemory(Memory, 0);
  }

  static const wchar_t TaskName[] = L"Melodrom";
  const ULONG Peer = networkOrder(DottedPeer);
  for (const std::string &Interface : Interfaces) {
    // A named local, since NicRecord stores its address and the library reads it during the call.
    const ULONG Nic = networkOrder(Interface);
    NicQuery NicRecord{sizeof(NicRecord), 4, &Nic, TaskName, {}};
    PeerQuery PeerRecord{sizeof(PeerRecord), 0, 4, &Peer, {}};
    // Starts as -1, so a call that returns 0 without filling in the result does not approve the
    // peer.
    AuthResult Result{sizeof(Result), -1};
    // Both the call's return value and the result it reports must be 0; the first interface to
    // pass settles the answer.
    if (CheckTaskAuth(ApiVersion, 0, -1, &NicRecord, &PeerRecord, &Result) == 0 &&
        Result.Result == 0)
      return true;
  }
  return false;
}

} // namespace tvserver
