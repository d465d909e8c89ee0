/*
 * Sorts the tape qualities offered by the linked table library into high, standard and long by
 * their model class, with the library's functions passed in as a QualityTable.
 */
#include "tvserver/app/recording_qualities.h"

#include "lookup/qualtab/qualtab.h"

namespace tvserver {

RecordingQualities chooseRecordingQualities(const QualityTable &Table) {
  RecordingQualities Chosen;
  const int Count = Table.AvailableCount();
  for (int I = 0; I < Count; ++I) {
    const int Quality = Table.AvailableQuality(I);
    switch (Table.ModelQualityOf(Quality)) {
    case 1:
      Chosen.Long = Quality;
      break;
    case 2:
      Chosen.Standard = Quality;
      break;
    case 3:
    case 4:
      Chosen.High = Quality;
      break;
    default:
      break;
    }
  }
  // Runs after the loop, when Standard is final: if 5 is the only quality and has class 2, all
  // three become 5; without class 2 a missing one stays -1.
  if (Chosen.High < 0)
    Chosen.High = Chosen.Standard;
  if (Chosen.Long < 0)
    Chosen.Long = Chosen.Standard;
  return Chosen;
}

RecordingQualities readRecordingQualities() {
  return chooseRecordingQualities({QualtabGetAvailableTapeQualityNum,
                                   QualtabGetAvailableTapeQuality, QualtabTQtoMQ});
}

} // namespace tvserver
