/*
 * Computes a CRC over the record and either writes it into the record or compares it with the
 * digits found there. Both go through recordCrc, which reads the eight check bytes as '#', so
 * stamping twice gives the same digits. Stamping must be the last change: altering another byte
 * afterwards makes tapeRecordCheck answer Torn.
 */
#include "vaultdb/tapes/tape_record_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vaultdb {

namespace {

constexpr size_t CheckDigits = 8;
constexpr size_t CheckAt = offsetof(KavoTapeRecord, TrailerID) - CheckDigits;
// With a filler shorter than eight bytes the digits would overwrite a field, so the build stops.
static_assert(CheckAt >= offsetof(KavoTapeRecord, Filler));

// The CRC-32 of the IEEE polynomial (reflected), over the record with the
// check digits read as filler.
uint32_t recordCrc(const KavoTapeRecord &Record) {
  const auto *Bytes = reinterpret_cast<const uint8_t *>(&Record);
  uint32_t Crc = 0xFFFFFFFFu;
  for (size_t I = 0; I < sizeof Record; ++I) {
    uint8_t Byte = I >= CheckAt && I < CheckAt + CheckDigits ? uint8_t('#') : Bytes[I];
    Crc ^= Byte;
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}

char *checkField(KavoTapeRecord &Record) { return reinterpret_cast<char *>(&Record) + CheckAt; }
const char *checkField(const KavoTapeRecord &Record) { return reinterpret_cast<const char *>(&Record) + CheckAt; }

} // namespace

void stampTapeRecordCheck(KavoTapeRecord &Record) {
  // The ninth byte takes the terminator of snprintf, which is not copied into the record.
  char Digits[CheckDigits + 1];
  std::snprintf(Digits, sizeof Digits, "%08x", unsigned(recordCrc(Record)));
  std::memcpy(checkField(Record), Digits, CheckDigits);
}

RecordCheck tapeRecordCheck(const KavoTapeRecord &Record) {
  const char *Field = checkField(Record);
  // Hexadecimal digits never include '#', so a stamped record cannot be taken for an unstamped
  // one.
  if (std::all_of(Field, Field + CheckDigits, [](char C) { return C == '#'; }))
    return RecordCheck::Absent;
  char Digits[CheckDigits + 1];
  std::snprintf(Digits, sizeof Digits, "%08x", unsigned(recordCrc(Record)));
  return std::memcmp(Field, Digits, CheckDigits) == 0 ? RecordCheck::Good : RecordCheck::Torn;
}

} // namespace vaultdb
