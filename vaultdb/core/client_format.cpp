/*
 * Converts client records to and from the fixed-width lines of the client table and builds its
 * header block. Parsing and formatting both go through ClientRecordLayout, so a column changed
 * there changes both directions. Nothing here opens a file or keeps state; callers pass in the
 * bytes and write out the results.
 */
#include "vaultdb/core/client_format.h"

#include "vaultdb/core/table_header.h"
#include "vaultdb/kavo_codes.h"

#include <algorithm>

namespace vaultdb {

// Columns 10, 21, 27 and 45 belong to no field. The last field ends at 28 + 17 = 45, which leaves
// a text of 46 characters, and CR LF brings the line to 48 bytes.
static constexpr FieldSpec ClientFields[] = {
    KAVO_FIELD(KavoClientRecord, ClientWindow, "ClientWindow", 0, 10, Number, true),
    KAVO_FIELD(KavoClientRecord, OwnerWindow, "OwnerWindow", 11, 10, Number, true),
    KAVO_FIELD(KavoClientRecord, ClientType, "ClientType", 22, 5, RightNumber, true),
    KAVO_FIELD(KavoClientRecord, RegisteredAt, "RegisteredAt", 28, 17, Date, true),
};

const RecordLayout ClientRecordLayout = {"VAULTDBClient", ClientRecordSize, 46, 46, ClientFields};

std::string clientHeaderBlock(uint32_t Count) {
  std::string Block;
  HeaderBuilder()
      .line("# VAULTDBClient")
      .line("# This file is used for Vidmora.")
      .line("# You CANNOT edit/remove/rename/move this file.")
      .fileVersion(ClientFileVersion)
      .counter(ClientCountKey, Count, 0)
      .finish(ClientHeaderSize, ' ', "", Block);
  return Block;
}

std::string_view blankClientLine() {
  static constexpr char Line[] = "                                              \r\n";
  static_assert(sizeof(Line) - 1 == ClientRecordSize);
  return std::string_view(Line, ClientRecordSize);
}

std::string newClientTable() {
  std::string Table = clientHeaderBlock(0);
  for (uint32_t I = 0; I < ClientBlankRecords; ++I)
    Table.append(blankClientLine());
  return Table;
}

static bool isBlankLine(std::string_view Line) {
  // The last two bytes are left out because they hold CR LF, which would otherwise count as
  // content.
  return Line.substr(0, ClientRecordSize - 2).find_first_not_of(' ') == std::string_view::npos;
}

std::vector<KavoClientRecord> decodeClientRecords(std::string_view Lines) {
  std::vector<KavoClientRecord> List;
  // With 100 bytes, lines start at 0 and 48, and the remaining 4 bytes are ignored.
  for (size_t At = 0; At + ClientRecordSize <= Lines.size(); At += ClientRecordSize) {
    std::string_view Line = Lines.substr(At, ClientRecordSize);
    if (isBlankLine(Line))
      continue;
    KavoClientRecord Record{};
    if (parseRecord(ClientRecordLayout, Line, &Record))
      List.push_back(Record);
  }
  return List;
}

std::string encodeClientRecords(const std::vector<KavoClientRecord> &List, uint32_t MinimumLines) {
  std::string Lines;
  Lines.reserve(size_t(std::max<size_t>(List.size(), MinimumLines)) * ClientRecordSize);
  char Line[ClientRecordSize];
  for (const KavoClientRecord &Record : List) {
    if (!formatRecord(ClientRecordLayout, &Record, Line))
      continue; // never happens for 32-bit values: every field is wide enough
    Lines.append(Line, ClientRecordSize);
  }
  // Three records with a minimum of ten get seven blank lines; twelve records get none.
  while (Lines.size() < size_t(MinimumLines) * ClientRecordSize)
    Lines.append(blankClientLine());
  return Lines;
}

} // namespace vaultdb

DWORD _KavoFormatClientRecord(const KavoClientRecord *Record, char *Line) {
  if (!Record || !Line || !vaultdb::formatRecord(vaultdb::ClientRecordLayout, Record, Line))
    return KAVO_E_MISSING;
  return KAVO_OK;
}

DWORD _KavoParseClientRecord(const char *Line, KavoClientRecord *Record) {
  if (!Line || !Record)
    return KAVO_E_MISSING;
  // Line needs no terminator, but 48 bytes must be readable there.
  std::string_view Text(Line, vaultdb::ClientRecordSize);
  return vaultdb::parseRecord(vaultdb::ClientRecordLayout, Text, Record) ? KAVO_OK : KAVO_E_TABLE_DAMAGED;
}
