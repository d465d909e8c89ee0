// Fuzz target for the table-file parsers: the record codec on the client
// layout and on a layout with every field kind, the header key and count
// functions, and the version and date readers. Input: the first byte picks
// the parser, the rest is its text. Only crashes and sanitizer reports count.
#include "vaultdb/core/client_format.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/kavo_version.h"
#include "vaultdb/core/record_codec.h"
#include "vaultdb/core/table_header.h"
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/catalogue/drive_table.h"
#include "vaultdb/catalogue/folder_table.h"
#include "vaultdb/tapes/tape_table.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace vaultdb;

namespace {

struct EveryKind {
  int32_t Id;
  char Name[17];
  int32_t Mark;
  int64_t Size;
  uint8_t State;
  KavoDateParts When;
  char Label[9];
  uint16_t Small;
};

constexpr FieldSpec EveryKindFields[] = {
    KAVO_FIELD(EveryKind, Id, "Id", 0, 5, Number, true),
    KAVO_FIELD(EveryKind, Name, "(sizeof)Name", 6, 2, TextLength, true),
    KAVO_FIELD(EveryKind, Name, "Name", 9, 16, Text, true),
    KAVO_FIELD(EveryKind, Mark, "Mark", 26, 8, Number, true),
    KAVO_FIELD(EveryKind, Size, "Size", 35, 12, Number, true),
    KAVO_FIELD(EveryKind, State, "State", 48, 1, Char, true),
    KAVO_FIELD(EveryKind, When, "When", 50, 17, Date, true),
    KAVO_FIELD(EveryKind, Label, "Label", 68, 8, Text, true),
    KAVO_FIELD(EveryKind, Small, "Small", 77, 5, RightNumber, true),
    KAVO_FIELD(EveryKind, Id, "Id", 90, 5, Number, false),
};
const RecordLayout EveryKindLayout = {"EveryKind", 97, 83, 90, EveryKindFields};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1 || Size > 65536)
    return 0;
  std::string Text(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  switch (Data[0] % 9) {
  case 0: {
    // A whole client table after its header, then written back.
    std::vector<KavoClientRecord> List = decodeClientRecords(Text);
    std::string Lines = encodeClientRecords(List, 0);
    if (decodeClientRecords(Lines).size() != List.size())
      __builtin_trap(); // what was read must read back the same
    break;
  }
  case 1: {
    EveryKind Record;
    std::memset(&Record, 0, sizeof(Record));
    if (parseRecord(EveryKindLayout, Text, &Record)) {
      char Line[97];
      formatRecord(EveryKindLayout, &Record, Line);
    }
    break;
  }
  case 2: {
    std::string_view Value;
    findKeyValue(Text, ClientCountKey, Value);
    std::string Block = Text;
    rewriteCount(Block, ClientCountKey, uint32_t(Size * 7919), Size % 40);
    if (Block.size() != Text.size())
      __builtin_trap(); // a header block never changes its size
    break;
  }
  case 3: {
    KavoVersion Version;
    _KavoParseFileVersion(Text.c_str(), &Version);
    break;
  }
  case 4: {
    KavoDateParts Date;
    _KavoParseDateString(nullptr, Text.c_str(), &Date);
    parseDateText(Text, Date);
    findFreeSlot(Text, uint32_t(Size), '-');
    break;
  }
  case 5: {
    // A tape record, and the tape table header around it.
    TapeFields Tape;
    if (decodeTapeRecord(Text, Tape)) {
      KavoTapeRecord Line;
      TapeFields Again;
      if (encodeTapeRecord(Tape, Line) &&
          !decodeTapeRecord(std::string_view(reinterpret_cast<const char *>(&Line), sizeof Line), Again))
        __builtin_trap(); // what was written must read back
    }
    TapeTableHeader Header;
    parseTapeTableHeader(Text, Header);
    break;
  }
  case 6: {
    FolderRecord Folder;
    parseRecord(folderRecordLayout(), Text, &Folder);
    break;
  }
  case 7: {
    CabinetRecord Cabinet;
    if (parseRecord(cabinetRecordLayout(), Text, &Cabinet)) {
      std::string Line(CabinetRecordSize, ' ');
      formatRecord(cabinetRecordLayout(), &Cabinet, Line.data());
    }
    break;
  }
  case 8: {
    DriveRecord Drive;
    parseRecord(driveRecordLayout(), Text, &Drive);
    break;
  }
  }
  return 0;
}
