// Reading a programme information file into the wizard's state: the file
// (at most 8,192 bytes, from Shift-JIS in a Japanese setting), its parse,
// and the station turned into one of the channel list's captions.
#pragma once

#include "schedwiz/channel_list.h"
#include "schedwiz/programme_text.h"
#include "schedwiz/wizard_state.h"

#include "platform/kernel/kernel.h"

#include <string>

namespace schedwiz {

struct ImportOutcome {
  bool Ok = false;
  int Result = 0;  // the parse result, or 1 when the file could not be opened
  UINT Message = 0; // the string to show when not Ok
};

// The first Limit bytes of the file at Path (a suite path), up to its first
// zero byte; false when it cannot be opened. A path naming no file is
// tried again with ".tvpi" appended.
bool ReadProgrammeFile(const std::string &Path, std::string &Text, size_t Limit = ProgrammeFileLimit);
// The file's bytes as UTF-8: a text that is not UTF-8 in a Japanese setting
// is read as Shift-JIS (a character that does not convert becomes '?', a
// double-byte character cut by the size limit is dropped).
std::string ProgrammeTextAsUtf8(const std::string &Bytes, bool Japan);
// Maps State.channelName (the station) to a channel-list caption.
void MapStationToChannel(WizardState &State, const CChannelList &Channels);
// The whole import; on success the state holds the programme.
ImportOutcome ImportProgrammeFile(const std::string &Path, WizardState &State, const CChannelList &Channels);
// The text shown for a failed import (string 3196 with the message's number,
// then the message).
std::string ImportMessageText(UINT Message);

} // namespace schedwiz
