/*
 * Offers two routes to files: the host functions use the C++ standard library, the suite ones the
 * kernel's CreateFile family, so a test can write by one and check by the other.
 */
#include "support/k2_files.h"

#include "platform/kernel/kernel.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavisk::kernel::test {

void writeHostFile(const std::string &Path, const std::string &Bytes) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string readHostBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool hostExists(const std::string &Path) { return std::filesystem::exists(Path); }

std::string readSuiteFile(const char *SuitePath) {
  HANDLE H = CreateFile(SuitePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE)
    return {};
  std::string Out;
  char Buf[4096];
  DWORD Got = 0;
  // At the end of the file ReadFile succeeds with Got at 0, which ends the loop. A read error ends
  // it too, and the bytes read so far are returned.
  while (ReadFile(H, Buf, sizeof Buf, &Got, nullptr) && Got)
    Out.append(Buf, Got);
  CloseHandle(H);
  return Out;
}

bool writeSuiteFile(const char *SuitePath, const std::string &Bytes) {
  HANDLE H = CreateFile(SuitePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE)
    return false;
  DWORD Done = 0;
  BOOL Ok = WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr);
  CloseHandle(H);
  return Ok && Done == Bytes.size();
}

bool waitForHostFile(const std::string &Path, int TimeoutMs) {
  // Waited adds up the sleeps alone. The check after the loop catches a file that appeared during
  // the last one, and makes a TimeoutMs of 0 a single look.
  for (int Waited = 0; Waited < TimeoutMs; Waited += 10) {
    if (std::filesystem::exists(Path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(Path);
}

} // namespace tavisk::kernel::test
