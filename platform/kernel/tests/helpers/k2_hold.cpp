// Opens a file with the given access and share mode, reports it by creating a
// marker file, then holds the handle until killed.
//   k2_hold <suite path> <access hex> <share hex> <marker suite path>
// Exit 2: the open failed (the last error is written to the marker instead).
#include "platform/kernel/kernel.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

static void writeMarker(const char *Path, const std::string &Text) {
  HANDLE H = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD Done = 0;
  WriteFile(H, Text.data(), static_cast<DWORD>(Text.size()), &Done, nullptr);
  CloseHandle(H);
}

int main(int Argc, char **Argv) {
  if (Argc != 5)
    return 3;
  DWORD Access = static_cast<DWORD>(std::strtoul(Argv[2], nullptr, 16));
  DWORD Share = static_cast<DWORD>(std::strtoul(Argv[3], nullptr, 16));
  HANDLE H = CreateFile(Argv[1], Access, Share, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    writeMarker(Argv[4], "error " + std::to_string(GetLastError()));
    return 2;
  }
  writeMarker(Argv[4], "open");
  for (;;)
    std::this_thread::sleep_for(std::chrono::seconds(1));
}
