// ReservationBook: the stored reservations as the wizard sees them, and
// the writes that turn a WizardState into a reservation with its tape.
// Every database call goes through the sheet's registered window.
#pragma once

#include "schedwiz/channel_list.h"
#include "schedwiz/conflict_rules.h"
#include "schedwiz/wizard_state.h"

#include "platform/kernel/kernel.h"
#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace schedwiz {

struct ReservationEntry {
  WizTime start, end;
  std::string caption;
  uint16_t channelNumber = 0;
  uint32_t quality = 0;
  uint32_t repeatType = RepeatOnce;
  uint32_t dayMask = 0;
  uint32_t cabinetId = 0;
  std::string title;
  uint32_t reservationId = 0;
  std::string memo;
  int32_t listIndex = -1;
  uint16_t keepDays = 0;
  uint32_t isAvailable = 0;
  uint16_t startMargin = 0, endMargin = 0;
};

// String ids of the keep-period captions (0, 1 ... 7, 14, 21 days).
inline constexpr UINT KeepCaptionFirst = 3284, KeepCaptionLast = 3293;
// The database's refusal when the disk area was not set aside.
inline constexpr DWORD ErrorAreaNotGotten = 4025;

// Wizard day mask <-> the database's DayField (Sunday in bit 0).
// DayShift: the start margin puts the recording start on the day before
// the programme's.
uint32_t ToDayField(uint32_t Mask, bool DayShift);
uint32_t FromDayField(uint32_t DayField);
uint32_t TypeCode(uint32_t Type);
// Repeat type and wizard mask of a stored type and DayField.
void RepeatFromDatabase(uint32_t Type, uint32_t DayField, uint32_t &Repeat, uint32_t &Mask);
// Whether the margin moves the recording start (Start, margins applied)
// to another calendar day than the programme start.
bool StartMarginShiftsDay(const WizTime &Start, uint16_t StartMargin);

class ReservationBook {
public:
  ReservationBook(HWND Db, WizardState &State, const CChannelList &Channels)
      : Db(Db), State(State), Channels(Channels) {}

  int LoadAll();
  int ToEntry(const ReserveInfo &Record, ReservationEntry &Entry);
  // Stores the state as a new tape and reservation; on any failure nothing
  // it made is left behind.
  DWORD SaveNew();
  DWORD Modify(uint32_t ReservationId);
  DWORD Delete(uint32_t ReservationId);
  bool Exists(uint32_t ReservationId);
  uint32_t IsAreaGotten(uint32_t ReservationId);
  bool HasConflict(uint32_t ExcludedId);
  int CollectConflicts(uint32_t ExcludedId);
  bool HasImminentConflict();
  uint64_t DiskSpaceFor(int64_t LengthSeconds, uint32_t Quality);
  int64_t DiskSpaceOfReservation(uint32_t ReservationId);
  KavoDateParts DeleteDateFor(const std::string &KeepCaption) const;
  int KeepDays(const std::string &KeepCaption) const;
  std::string DescribeDraft(uint32_t Repeat, uint32_t Mask) const;
  std::string DescribeWhen(const WizTime &Time, const std::string &Channel, uint32_t Repeat, uint32_t Mask) const;
  std::string DescribeStart(const std::string &Channel, uint32_t Repeat, uint32_t Mask) const;
  // The caption of a number of whole keep days (1-7, 14, 21; any other: none).
  static std::string KeepCaptionOfDays(int64_t Days);

  const std::vector<ReservationEntry> &allReservations() const { return All; }
  // The list a page fills marks each entry's row in it.
  std::vector<ReservationEntry> &allReservations() { return All; }
  const std::vector<ReservationEntry> &conflicts() const { return Conflicts; }
  bool imminentConflict() const { return Imminent; }
  uint32_t lastTapeId() const { return LastTapeId; }
  uint32_t lastReservationId() const { return LastReservationId; }

private:
  // The proposed window of the state, and whether an entry conflicts with it.
  RecWindow proposedWindow(uint32_t ExcludedId) const;
  template <typename Visit> void forEachConflict(uint32_t ExcludedId, Visit &&Found);
  // The source of the state's channel caption: its name and code.
  void sourceOf(std::string &Name, int32_t &Code) const;
  void dayFieldOfState(uint32_t &Type, uint32_t &DayField) const;

  HWND Db;
  WizardState &State;
  const CChannelList &Channels;
  std::vector<ReservationEntry> All;
  std::vector<ReservationEntry> Conflicts;
  bool Imminent = false;
  uint32_t LastTapeId = 0, LastReservationId = 0;
};

} // namespace schedwiz
