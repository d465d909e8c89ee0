// Any bytes as STATION.SDB: reading must not crash, and what an area gives
// must fit the channel table (at most 32 stations, buttons 0 to 12, no line
// ends in the texts).
#include "setup/common/station_table.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 1 << 18)
    return 0;
  areatables::StationList List;
  List.loadText(std::string_view(reinterpret_cast<const char *>(Data), Size));
  // Every area of the first few prefectures, so one input cannot run long.
  size_t Groups = 0;
  for (const areatables::PrefectureAreas &P : List.prefectures()) {
    if (++Groups > 4)
      break;
    for (const std::string &Area : P.Areas) {
      areatables::AreaStations S = List.stationsOf(P.Name, Area);
      if (S.Stations.size() > areatables::MaxStations)
        std::abort();
      for (const areatables::StationEntry &E : S.Stations) {
        if (E.Button > areatables::MaxButton || E.Name.find_first_of(",\r\n") != std::string::npos ||
            E.Extra.find_first_of("\r\n") != std::string::npos)
          std::abort();
      }
    }
  }
  return 0;
}
