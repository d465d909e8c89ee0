// The player's reading of a programme information file on arbitrary bytes,
// on each system it tells apart: every result is one of the five; a valid
// record runs forwards for at most 1,440 minutes and keeps its texts
// terminated inside their fields; a failed parse leaves the record alone.
#include "roamview/sheet/programme_import.h"

#include "schedwiz/programme_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace roamview::sheet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const std::string Bytes(reinterpret_cast<const char *>(Data), Size);
  const schedwiz::WizTime Today{2026, 12, 18, 12, 0, 0};
  for (LANGID Language : {LANGID(0x0409), LANGID(0x0411), LANGID(0x0809)}) {
    ReserveRecord Record;
    setField(Record.Name, "kept");
    const std::string Text = schedwiz::ProgrammeTextAsUtf8(Bytes, Language == 0x0411);
    const int Result = ParseProgramInfo(Text, Language, 1, Today, Record);
    switch (Result) {
    case ProgramInfoOk: break;
    case ProgramInfoMissingKey:
    case ProgramInfoBadLength:
    case ProgramInfoBadTime:
    case ProgramInfoReportsError:
      if (std::strcmp(Record.Name, "kept") != 0 || Record.Start != 0)
        std::abort();
      continue;
    default: std::abort();
    }
    if (Record.Stop <= Record.Start || Record.Stop - Record.Start > ProgramInfoMaxMinutes * 60u + 3600u)
      std::abort();
    if (Record.Name[sizeof Record.Name - 1] || Record.Channel[sizeof Record.Channel - 1] ||
        Record.Memo[sizeof Record.Memo - 1] || !Record.exists() || Record.Mode != 1)
      std::abort();
  }
  return 0;
}
