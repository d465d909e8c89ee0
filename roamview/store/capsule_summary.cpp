/*
 * Builds a fixed-size summary from a capsule header and stores it so that a failed write leaves
 * the file already at the path as it was. The buffer is filled in layers: constants, then header
 * fields, then the values that one quality family overrides.
 */
#include "roamview/store/capsule_summary.h"

#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"

#include <cstring>

namespace roamview {
namespace {

// Low byte first whatever the machine's own order: 7204 is 0x1C24 and is stored as 24 1C.
void put16(std::string &Out, size_t At, uint32_t Value) {
  Out[At] = static_cast<char>(Value & 0xFF);
  Out[At + 1] = static_cast<char>((Value >> 8) & 0xFF);
}

void put32(std::string &Out, size_t At, uint32_t Value) {
  put16(Out, At, Value & 0xFFFF);
  put16(Out, At + 2, Value >> 16);
}

} // namespace

std::string FormatCapsuleSummary(const uint8_t *Header, uint32_t Quality) {
  // Zero-filled, so offsets that nothing below sets, such as 8 and 9, have a fixed value.
  std::string Out(CapsuleSummarySize, '\0');
  auto Copy = [&](size_t To, size_t From, size_t Size) {
    std::memcpy(Out.data() + To, Header + From, Size);
  };
  std::memcpy(Out.data(), "SCix", 4);
  put32(Out, 4, CapsuleSummarySize);
  put16(Out, 10, 45);
  put16(Out, 12, 7204);
  put32(Out, 22, CapsuleSummarySize);
  put32(Out, 26, CapsuleSummarySize);
  Copy(30, 32, 2);
  Copy(32, 34, 1);
  Copy(33, 35, 1);
  Copy(34, 36, 4);
  Copy(38, 40, 4); // header+40 to header+43
  Copy(44, 48, 2);
  Copy(46, 50, 2);
  Copy(48, 52, 4);
  Copy(52, 56, 4);
  Copy(56, 60, 4);
  Copy(60, 64, 2);
  // Ends exactly at both limits: 64 + 260 is 324 and 68 + 260 is 328.
  Copy(64, 68, 260);
  TapeFileInfo Info;
  Info.Quality = Quality;
  // Must follow the copies, because it replaces bytes they have just set.
  if (QualityFamily(Info) == 2) {
    Out[38] = 2;
    Out[39] = 2;
    put16(Out, 44, 352);
    put16(Out, 46, 240);
    put32(Out, 48, 1411200);
    put32(Out, 52, 1151929);
    put32(Out, 56, 224000);
    Out[60] = 0;
    Out[61] = 2;
  }
  return Out;
}

bool WriteCapsuleSummary(const std::string &Path, const uint8_t *Header, uint32_t Quality) {
  std::string Bytes = FormatCapsuleSummary(Header, Quality);
  std::string Temp = Path + ".new";
  bool Written = false;
  HANDLE F = CreateFile(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE)
    return false;
  DWORD Put = 0;
  // Flushed before the rename, so the new name does not replace the old file while its bytes are
  // still unwritten.
  Written = WriteFile(F, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Put, nullptr) && Put == Bytes.size() &&
            FlushFileBuffers(F);
  CloseHandle(F);
  if (Written && MoveFileEx(Temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  DeleteFile(Temp.c_str());
  return false;
}

} // namespace roamview
