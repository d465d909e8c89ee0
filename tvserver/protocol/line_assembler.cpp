/*
 * Builds lines byte by byte in a member buffer, so a line split over several calls is completed by
 * a later one.
 */
#include "tvserver/protocol/line_assembler.h"

namespace tvserver {

void LineAssembler::feed(const char *Bytes, size_t Count, const LineHandler &OnLine) {
  for (size_t I = 0; I < Count; ++I) {
    char Byte = Bytes[I];
    switch (Byte) {
    case '\n':
      Buffer[Length] = 0;
      OnLine(Buffer, Length);
      Length = 0;
      break;
    case '\b':
      if (Length > 0)
        --Length;
      break;
    case '\r':
      break;
    default:
      // With 8191 bytes stored, Length stays put and further bytes overwrite the spare last
      // element, which the terminator finally takes.
      Buffer[Length] = Byte;
      if (Length < MaxLine)
        ++Length;
      break;
    }
  }
}

} // namespace tvserver
