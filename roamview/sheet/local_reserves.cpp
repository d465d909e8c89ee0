/*
 * Keeps timer recordings as fixed-size binary values in numbered profile slots. Loading gathers
 * the valid slots into Records, whose indexes therefore need not match slot numbers; edits change
 * only Records until a save packs them into the first slots again. Removal merely zeroes a record,
 * and the next save leaves it out. The start check uses this to offer passed recordings for
 * deletion once per run.
 */
#include "roamview/sheet/local_reserves.h"

#include <cstdio>

namespace roamview::sheet {

namespace {

// Lowest byte first whatever the machine's own order: 01 02 00 00 reads as 513.
uint32_t readU32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

void writeU32(uint8_t *P, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    P[I] = uint8_t(V >> (8 * I));
}

} // namespace

std::string reserveSlotName(int Slot) {
  char Name[32];
  std::snprintf(Name, sizeof Name, "ReserveInfo%02d", Slot);
  return Name;
}

bool recordFromBytes(const std::vector<uint8_t> &Bytes, ReserveRecord &Record) {
  // The length alone tells a record from a free slot; Record is untouched when it differs.
  if (Bytes.size() != sizeof(ReserveRecord))
    return false;
  ReserveRecord R;
  R.Start = readU32(Bytes.data());
  R.Stop = readU32(Bytes.data() + 4);
  R.Mode = readU32(Bytes.data() + 8);
  std::memcpy(R.Name, Bytes.data() + offsetof(ReserveRecord, Name), sizeof R.Name);
  std::memcpy(R.Channel, Bytes.data() + offsetof(ReserveRecord, Channel), sizeof R.Channel);
  std::memcpy(R.Memo, Bytes.data() + offsetof(ReserveRecord, Memo), sizeof R.Memo);
  // Another program or a damaged profile may leave a text without its zero.
  R.Name[sizeof R.Name - 1] = R.Channel[sizeof R.Channel - 1] = R.Memo[sizeof R.Memo - 1] = '\0';
  Record = R;
  return true;
}

std::vector<uint8_t> bytesOfRecord(const ReserveRecord &Record) {
  std::vector<uint8_t> Bytes(sizeof(ReserveRecord), 0);
  writeU32(Bytes.data(), Record.Start);
  writeU32(Bytes.data() + 4, Record.Stop);
  writeU32(Bytes.data() + 8, Record.Mode);
  std::memcpy(Bytes.data() + offsetof(ReserveRecord, Name), Record.Name, sizeof Record.Name);
  std::memcpy(Bytes.data() + offsetof(ReserveRecord, Channel), Record.Channel, sizeof Record.Channel);
  std::memcpy(Bytes.data() + offsetof(ReserveRecord, Memo), Record.Memo, sizeof Record.Memo);
  return Bytes;
}

void LocalReserves::load() {
  Records.clear();
  for (int Slot = 0; Slot < LocalReserveSlots; ++Slot) {
    const auto Bytes = Profile.binary(reserveSlotName(Slot));
    ReserveRecord Record;
    if (Bytes && recordFromBytes(*Bytes, Record))
      Records.push_back(Record);
  }
}

bool LocalReserves::save() {
  bool Ok = true;
  int Slot = 0;
  for (const ReserveRecord &Record : Records) {
    // A zeroed record uses up no slot: A, a removed one and C are written to slots 0 and 1, and
    // slots 2 to 19 become free.
    if (!Record.exists() || Slot >= LocalReserveSlots)
      continue;
    const std::vector<uint8_t> Bytes = bytesOfRecord(Record);
    // The write stands before "&& Ok", so one failure does not keep the later slots from being
    // written.
    Ok = Profile.writeBinary(reserveSlotName(Slot++), Bytes.data(), Bytes.size()) && Ok;
  }
  for (; Slot < LocalReserveSlots; ++Slot) {
    uint8_t Free[4];
    // Four bytes can never be a whole record, which holds three such numbers and its texts, so
    // load skips the slot.
    writeU32(Free, uint32_t(Slot));
    Ok = Profile.writeBinary(reserveSlotName(Slot), Free, sizeof Free) && Ok;
  }
  return Ok;
}

bool LocalReserves::add(const ReserveRecord &Record) {
  if (full())
    return false;
  Records.push_back(Record);
  return true;
}

void LocalReserves::replace(size_t Index, const ReserveRecord &Record) {
  if (Index < Records.size())
    Records[Index] = Record;
}

// The entry stays in the vector, so other indexes remain valid, but it counts towards full() until
// a save and load.
void LocalReserves::remove(size_t Index) {
  if (Index < Records.size())
    Records[Index].clear();
}

int PassedStartCheck::run(LocalReserves &Reserves, uint32_t Now,
                          const std::function<bool(const ReserveRecord &)> &AskDelete) {
  if (Done)
    return 0;
  // Set before any question is asked, so a call made while one is open returns 0.
  Done = true;
  Reserves.load();
  int Deleted = 0;
  for (size_t I = 0; I < Reserves.records().size(); ++I) {
    const ReserveRecord &Record = Reserves.records()[I];
    // A start equal to Now counts as passed: with Now at 1000, a start of 1000 is asked about and
    // 1001 is kept without asking.
    if (Record.Start > Now || !AskDelete(Record))
      continue;
    Reserves.remove(I);
    ++Deleted;
  }
  Reserves.save();
  return Deleted;
}

PassedStartCheck &programStartCheck() {
  static PassedStartCheck Check;
  return Check;
}

} // namespace roamview::sheet
