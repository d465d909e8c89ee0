// Fuzzes the block of formats that a drag brings from another process: the
// parser must refuse what does not add up without reading past the block,
// and what it accepts must serve as a data object.
#include "platform/shell/internal/data_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::optional<tavisk::shell::FormatBytes> Formats = tavisk::shell::unpackFormats(Data, Size);
  if (!Formats)
    return 0;
  // A round trip gives the same block.
  if (tavisk::shell::packFormats(*Formats) != std::vector<uint8_t>(Data, Data + Size))
    __builtin_trap();
  IDataObject *Object = tavisk::shell::dataObjectOf(std::move(*Formats));
  IEnumFORMATETC *Enum = nullptr;
  if (Object->EnumFormatEtc(DATADIR_GET, &Enum) == S_OK) {
    FORMATETC F;
    ULONG Fetched = 0;
    while (Enum->Next(1, &F, &Fetched) == S_OK) {
      STGMEDIUM M{};
      if (Object->GetData(&F, &M) == S_OK)
        ReleaseStgMedium(&M);
    }
    Enum->Release();
  }
  Object->Release();
  return 0;
}
