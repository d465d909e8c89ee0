// WizardState: the reservation one run of the wizard edits. The sheet holds
// it; the pages fill it in and the reservation model turns it into
// database records.
#pragma once

#include "schedwiz/wiz_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace schedwiz {

enum WizardMode : uint32_t {
  ModeNew = 0,
  ModeChange = 1,
  ModeMove = 2,
  ModeExtend = 3,
  ModeDelete = 4,
  ModeUnused = 5,
  ModeChoose = 6,
  ModeView = 7,
};

enum RepeatType : uint32_t { RepeatOnce = 0, RepeatDaily = 1, RepeatWeekly = 2 };

struct CabinetEntry {
  uint32_t Id = 0;
  std::string Name; // at most 256 bytes
  uint32_t FolderId = 0;
  uint32_t DriveId = 0;
};

struct WizardState {
  uint32_t quality = 0;
  WizTime storedStart;
  std::string broadcastType;
  uint16_t fileVersion = 0;
  uint16_t fileChannelNumber = 0;
  bool isJapan = false;
  bool isUs = false;
  std::string fallbackCaption;
  uint16_t startMargin = 0;
  uint16_t endMargin = 0;
  bool dbRegistered = false;
  bool argumentApplied = false;
  bool directStart = false;
  uint32_t reservationId = 0;
  uint32_t mode = ModeChoose;
  int32_t extendMinutes = 0;
  int32_t moveMinutes = 0;
  uint32_t repeatType = RepeatOnce;
  uint32_t dayMask = 0; // Monday in bit 0 ... Sunday in bit 6
  std::vector<std::string> keepPeriodCaptions;
  WizTime end;
  WizTime start;
  std::vector<std::string> channelNames;
  std::string memo;
  std::string keepPeriod;
  std::string title;
  int32_t lengthSeconds = 0;
  std::string channelName;
  std::vector<CabinetEntry> cabinets;
  int32_t qualityCount = 0;
  std::vector<uint32_t> qualities;
  uint32_t defaultCabinet = 1;
  uint32_t chosenCabinet = 1;
  uint32_t spaceCabinet = 1;
  uint32_t spaceDriveId = 0;
};

} // namespace schedwiz
