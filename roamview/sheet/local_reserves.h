// The timer recordings kept on this computer (the local timer-recording
// page's model): up to 20 records in the profile values "ReserveInfo00" to
// "ReserveInfo19". A value of exactly one record's size holds a record; any
// other value is a free slot. Saving writes the records that still have a
// channel text to the first slots in order and marks every later slot free
// with a 4-byte value of its index, so no deleted record survives.
#pragma once

#include "roamview/sheet/reserve_profile.h"
#include "roamview/sheet/reserve_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace roamview::sheet {

inline constexpr int LocalReserveSlots = 20;

// "ReserveInfo%02d".
std::string reserveSlotName(int Slot);
// A record from a profile value, or false when the value is not one. The
// texts are terminated inside their fields whatever the value held.
bool recordFromBytes(const std::vector<uint8_t> &Bytes, ReserveRecord &Record);
std::vector<uint8_t> bytesOfRecord(const ReserveRecord &Record);

class LocalReserves {
public:
  explicit LocalReserves(ReserveProfile &Profile) : Profile(Profile) {}

  // Reads the slots in order; a value of another length is skipped.
  void load();
  // False when a value could not be written.
  bool save();
  // Save, then load again: what every change ends with.
  bool commit() {
    const bool Saved = save();
    load();
    return Saved;
  }

  const std::vector<ReserveRecord> &records() const { return Records; }
  // "New..." refuses (and the page shows how many may be kept) when full.
  bool full() const { return Records.size() >= size_t(LocalReserveSlots); }
  // False when full. Kept in memory until commit.
  bool add(const ReserveRecord &Record);
  void replace(size_t Index, const ReserveRecord &Record);
  // Zeroes the record: its empty channel text drops it at the next save.
  void remove(size_t Index);

private:
  ReserveProfile &Profile;
  std::vector<ReserveRecord> Records;
};

// The check that runs once per run of the program, when the local page is
// first made: every record whose start is not later than Now is offered for
// deletion (AskDelete answers true for "Yes"), then the records are saved.
// Returns how many were deleted; a second run of the same check does
// nothing and returns 0.
class PassedStartCheck {
public:
  int run(LocalReserves &Reserves, uint32_t Now, const std::function<bool(const ReserveRecord &)> &AskDelete);
  bool done() const { return Done; }

private:
  bool Done = false;
};

// The program's one check.
PassedStartCheck &programStartCheck();

} // namespace roamview::sheet
