/*
 * Reads and rewrites the tape UID inside the fixed-size header at the start of an index file. Both
 * public functions open the file by path, fetch the whole header through readHeader and close the
 * handle before they return.
 */
#include "vaultdb/tapes/capsule_uid.h"

#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"

#include <cstring>

namespace vaultdb {

static DWORD readHeader(HANDLE File, char (&Header)[CapsuleHeaderSize]) {
  uint64_t Got = 0;
  // readDataFile reports a short file as success, so the count has to be compared too.
  if (!setDataFilePosition(File, 0) || !readDataFile(File, Header, CapsuleHeaderSize, Got) ||
      Got != CapsuleHeaderSize)
    return KAVO_E_DATA_FILE_OPEN;
  return KAVO_OK;
}

DWORD readCapsuleHeaderUid(const std::string &IndexPath, std::string &Uid) {
  HANDLE File = openDataFile(IndexPath, DataOpen::Read);
  if (!File)
    return KAVO_E_DATA_FILE_OPEN;
  char Header[CapsuleHeaderSize];
  DWORD Result = readHeader(File, Header);
  CloseHandle(File);
  if (Result)
    return Result;
  if (uint8_t(Header[CapsuleUidLengthAt]) != CapsuleUidLength)
    return KAVO_E_MISSING;
  Uid.assign(Header + CapsuleUidAt, CapsuleUidLength);
  return KAVO_OK;
}

DWORD writeCapsuleHeaderUid(const std::string &IndexPath, std::string_view Uid) {
  if (Uid.size() != CapsuleUidLength)
    return KAVO_E_MISSING;
  HANDLE File = openDataFile(IndexPath, DataOpen::ReadWrite);
  if (!File)
    return KAVO_E_DATA_FILE_OPEN;
  char Header[CapsuleHeaderSize];
  DWORD Result = readHeader(File, Header);
  if (Result == 0) {
    Header[CapsuleUidLengthAt] = char(CapsuleUidLength);
    std::memcpy(Header + CapsuleUidAt, Uid.data(), CapsuleUidLength);
    uint64_t Put = 0;
    // Reading moved the position past the header, so it must go back to 0 or the header would land
    // on the data that follows.
    if (!setDataFilePosition(File, 0) || !writeDataFile(File, Header, CapsuleHeaderSize, Put))
      Result = KAVO_E_FILE_WRITE;
  }
  CloseHandle(File);
  return Result;
}

} // namespace vaultdb
