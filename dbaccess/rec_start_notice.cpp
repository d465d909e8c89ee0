/*
 * Sorts database notices into messages for the client's window. onNotice queues the tape of a
 * recording start and restarts the timer; onTimer later posts the queue in order of arrival, as
 * message 0 with the tape's ID. Messages 1 and 2 bypass the queue. Settings are passed in at
 * construction, while the placeholder quality is asked for at each start that gets past the first
 * checks. The queue has no lock, so notices and timer calls must not overlap.
 */
#include "dbaccess/rec_start_notice.h"

#include "platform/kernel/kernel.h"
#include "vaultdb/kavo_codes.h"

#include <algorithm>

namespace dbaccess {

static constexpr const char *PellumKey = "Software\\Corvane Corporation\\Tavisk\\Pellum";
static constexpr const char *DbaccessKey = "software\\Corvane Corporation\\Tavisk\\DBACCESS";

// Only an explicit 0 switches notices off. A delay of 5 is raised to 11, 60 stays 60, and an
// absent one leaves the default.
NoticeSettings noticeSettingsFrom(std::optional<DWORD> SimulTransform, std::optional<DWORD> SimulTransformDelay) {
  NoticeSettings Settings;
  if (SimulTransform && *SimulTransform == 0)
    Settings.Enabled = false;
  if (SimulTransformDelay)
    Settings.DelaySeconds = std::max(*SimulTransformDelay, MinimumDelaySeconds);
  return Settings;
}

static std::optional<DWORD> readDword(const char *KeyName, const char *Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KeyName, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  LONG Error = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size);
  RegCloseKey(Key);
  // A value of another type or size counts as absent, so callers fall back to their defaults.
  if (Error != ERROR_SUCCESS || Type != REG_DWORD || Size != sizeof Value)
    return std::nullopt;
  return Value;
}

NoticeSettings readNoticeSettings() {
  return noticeSettingsFrom(readDword(PellumKey, "SimulTransform"), readDword(PellumKey, "SimulTransformDelay"));
}

DWORD readPlaceholderQuality() {
  return readDword(DbaccessKey, "TQForPreparing").value_or(DefaultPlaceholderQuality);
}

bool isPlaceholderName(std::string_view Name, std::string_view Placeholder) {
  if (Name.substr(0, Placeholder.size()) != Placeholder)
    return false;
  std::string_view Rest = Name.substr(Placeholder.size());
  if (Rest.empty())
    return true;
  // Rest includes the dash, hence 5 for four digits: "-12" passes, "-12345" does not. A lone "-"
  // passes too.
  if (Rest[0] != '-' || Rest.size() > 5)
    return false;
  return std::all_of(Rest.begin() + 1, Rest.end(), [](char C) { return C >= '0' && C <= '9'; });
}

bool RecStartNotice::isPlaceholder(DWORD TapeID) {
  std::optional<TapeFacts> Tape = Do.ReadTape(TapeID);
  // A start whose record cannot be read is announced.
  if (!Tape)
    return false;
  return Tape->Quality == Do.PlaceholderQuality() && isPlaceholderName(Tape->Name, Placeholder);
}

void RecStartNotice::onNotice(DWORD SenderType, DWORD Code, DWORD Value, DWORD OwnClientType) {
  // The window is tested when the notice arrives; onTimer posts without testing again.
  if (!Settings.Enabled || !Do.TargetIsWindow())
    return;
  // Starts made by this server's own objects are not news to its clients.
  if (SenderType == OwnClientType)
    return;
  switch (Code) {
  case KAVO_BC_MOVIE_OPENED_WRITE:
    if (isPlaceholder(Value))
      return;
    Pending.push_back(Value);
    // A very long delay waits as long as a timer can.
    Do.StartTimer(UINT(std::min<uint64_t>(uint64_t(Settings.DelaySeconds) * 1000, 0x7FFFFFFF)));
    return;
  case KAVO_BC_TAPE_DELETED: {
    // A tape deleted during the wait is not announced. The timer runs on and posts nothing if the
    // queue is empty by then.
    auto Found = std::find(Pending.begin(), Pending.end(), Value);
    if (Found != Pending.end())
      Pending.erase(Found);
    return;
  }
  case KAVO_BC_RESERVE_RECORDING_STARTS:
    Do.Post(1, 0);
    return;
  case 28:
    Do.Post(2, LPARAM(Value));
    return;
  default:
    return;
  }
}

void RecStartNotice::onTimer() {
  Do.StopTimer();
  while (!Pending.empty()) {
    DWORD TapeID = Pending.front();
    // Taken off before posting, so a tape is not posted twice if Post leads back here.
    Pending.pop_front();
    Do.Post(0, LPARAM(TapeID));
  }
}

} // namespace dbaccess
