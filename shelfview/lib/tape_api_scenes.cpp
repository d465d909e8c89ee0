// The scene index file (".scx") the exports write beside a movie: its
// header made from the capsule index's header.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/everyone_security.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"

#include <cstdio>
#include <cstring>

namespace shelfview {

namespace {

constexpr size_t CapsuleHeaderSize = 328, SceneHeaderSize = 324, CarriedSize = 260;

void put16(uint8_t *At, uint32_t V) {
  At[0] = uint8_t(V);
  At[1] = uint8_t(V >> 8);
}
void put32(uint8_t *At, uint32_t V) {
  put16(At, V);
  put16(At + 2, V >> 16);
}
uint32_t get16(const uint8_t *At) { return uint32_t(At[0]) | uint32_t(At[1]) << 8; }
uint32_t get32(const uint8_t *At) { return get16(At) | get16(At + 2) << 16; }

} // namespace

// The platform keeps no system message table: the code is named.
void CTapeApi::ShowSystemError(DWORD Code) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "System error (%lu)", static_cast<unsigned long>(Code));
  AfxMessageBox(Text, MB_OK | MB_ICONEXCLAMATION, 0);
}

std::array<uint8_t, 324> CTapeApi::SceneIndexHeaderOf(const uint8_t *Capsule, bool Mpeg1) {
  std::array<uint8_t, SceneHeaderSize> H{};
  uint8_t *P = H.data();
  std::memcpy(P, "SCix", 4);
  put32(P + 4, SceneHeaderSize);
  put16(P + 10, 45);
  put16(P + 12, 7204);
  // No scenes and no pictures: both tables start after the header.
  put32(P + 22, SceneHeaderSize);
  put32(P + 26, SceneHeaderSize);
  put16(P + 30, get16(Capsule + 32)); // recording start year, month, day
  P[32] = Capsule[34];
  P[33] = Capsule[35];
  put32(P + 34, get32(Capsule + 36)); // second of the day
  std::memcpy(P + 38, Capsule + 40, 4); // quality code and the three bytes after it
  put16(P + 42, 0);
  put16(P + 44, get16(Capsule + 48)); // picture width and height
  put16(P + 46, get16(Capsule + 50));
  put32(P + 48, get32(Capsule + 52)); // multiplex, video and audio bit rates
  put32(P + 52, get32(Capsule + 56));
  put32(P + 56, get32(Capsule + 60));
  P[60] = Capsule[64]; // audio flag and mode
  P[61] = Capsule[65];
  std::memcpy(P + 64, Capsule + 68, CarriedSize);
  if (Mpeg1) {
    P[38] = 2;
    P[39] = 2;
    put16(P + 44, 352);
    put16(P + 46, 240);
    put32(P + 48, 1411200);
    put32(P + 52, 1151929);
    put32(P + 56, 224000);
    P[60] = 0;
    P[61] = 2;
  }
  return H;
}

bool CTapeApi::WriteSceneIndexHeader(const std::string &Path, TapeInfo *Tape, bool Mpeg1) {
  if (!Tape)
    return false;
  if (QualtabGetMPEGType(int(Tape->Quality)) == 1)
    Mpeg1 = true;
  std::array<uint8_t, CapsuleHeaderSize> Capsule{};
  ULONGLONG Read = 0;
  if (Db.SeekIndexInfo(m_hWnd, 0, Tape) != 0 ||
      Db.ReadIndexInfoData(m_hWnd, Capsule.data(), DWORD(Capsule.size()), &Read, Tape) != 0 ||
      Read != Capsule.size()) {
    // A header that was not read whole is not written from.
    ShowSystemError(ERROR_READ_FAULT);
    return false;
  }
  const std::array<uint8_t, SceneHeaderSize> Header = SceneIndexHeaderOf(Capsule.data(), Mpeg1);
  // Written beside the target and put in its place whole, so that a kill
  // leaves either no file or the whole header.
  const std::string Temporary = Path + ".tmp";
  CEveryoneSecurity Everyone(CEveryoneSecurity::AllFileAccess);
  HANDLE File = CreateFile(Temporary.c_str(), GENERIC_WRITE, 0, Everyone.GetSecurityAttributes(FALSE), CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    ShowSystemError(GetLastError());
    return false;
  }
  DWORD Written = 0;
  const bool Wrote = WriteFile(File, Header.data(), DWORD(Header.size()), &Written, nullptr) &&
                     Written == Header.size() && FlushFileBuffers(File);
  const DWORD WriteError = GetLastError();
  CloseHandle(File);
  if (!Wrote || !MoveFileEx(Temporary.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ShowSystemError(Wrote ? GetLastError() : WriteError);
    DeleteFile(Temporary.c_str());
    return false;
  }
  return true;
}

} // namespace shelfview
