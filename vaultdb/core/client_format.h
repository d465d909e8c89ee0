// The bytes of the client table "VAULTDBClient.TRN": a 4096-byte header block
// and one 48-byte line per registered window (layout: KavoClientRecord).
#pragma once

#include "vaultdb/core/record_codec.h"
#include "vaultdb/kavo_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

inline constexpr uint32_t ClientHeaderSize = 4096;
inline constexpr uint32_t ClientRecordSize = 48;
inline constexpr uint32_t ClientBlankRecords = 10; // lines of a new table
inline constexpr std::string_view ClientCountKey = "CurrentNumClient:";
inline constexpr std::string_view ClientFileVersion = "01.00.00.990402";

extern const RecordLayout ClientRecordLayout;

// The header block of a table holding Count clients.
std::string clientHeaderBlock(uint32_t Count);

// A new table: the header with count 0 and ten blank lines.
std::string newClientTable();

// A free line: 46 spaces and CR LF.
std::string_view blankClientLine();

// Decodes the record lines that follow the header (Lines starts at byte
// 4096). Blank lines are skipped; so are damaged ones, which no reader can
// trust, and a partial line at the end. Records keep their file order.
std::vector<KavoClientRecord> decodeClientRecords(std::string_view Lines);

// Encodes List from byte 4096 on, followed by blank lines so that at least
// MinimumLines lines are written (a table never shrinks: lines past the last
// record are blanked, not cut).
std::string encodeClientRecords(const std::vector<KavoClientRecord> &List, uint32_t MinimumLines);

} // namespace vaultdb

// The line of one record (48 bytes, no terminator); 0, or 65535 when a value
// does not fit its columns.
DWORD _KavoFormatClientRecord(const KavoClientRecord *Record, char *Line);
// 0, or 7014 when the 48 bytes at Line are not a client record.
DWORD _KavoParseClientRecord(const char *Line, KavoClientRecord *Record);
