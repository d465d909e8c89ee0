// Fuzz target for the reservation file readers and the date rules. The first
// byte picks the reader: 0 the header block, 1 a record (cut or padded to
// 1024 bytes, then written back), 2 the time and overlap check of two dates
// given as raw KavoDateParts against a third. Only crashes and sanitizer
// reports count.
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/reserve/reserve_time.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vaultdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  std::string Text(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  switch (Data[0] % 3) {
  case 0: {
    ReserveFileHeader Header;
    if (parseReserveFileHeader(Text, Header) == 0)
      buildReserveFileHeader(Header);
    break;
  }
  case 1: {
    Text.resize(ReserveRecordSize, '#');
    ReserveRecord Record;
    if (decodeReserveRecord(Text, Record))
      encodeReserveRecord(Record);
    break;
  }
  case 2: {
    KavoDateParts Dates[3] = {};
    std::memcpy(Dates, Text.data(), std::min(Text.size(), sizeof Dates));
    ReserveSpan Other{1, Dates[2], Dates[0]};
    // Now: 2003-08-04 09:05:07 UTC.
    checkReserveTimes(Dates[0], Dates[1], 0, {&Other, 1}, 1059987907);
    break;
  }
  }
  return 0;
}
