#include "schedmgr/ui/notice_models.h"

#include "common/registry_key.h"
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/main_list_model.h"

#include "platform/mfc/ctime.h"

namespace schedmgr::ui {

namespace {
constexpr const char *RostrelKey = "Software\\Corvane Corporation\\Tavisk\\Rostrel";
} // namespace

std::optional<RecSoonCountdown> RecSoonCountdown::start(int64_t TaskTime, int64_t Now) {
  const RecSoonCountdown Countdown(TaskTime + OpenFor);
  if (Now > Countdown.Deadline)
    return std::nullopt;
  return Countdown;
}

std::optional<std::string> RecSoonCountdown::text(int64_t Now) const {
  if (Now >= Deadline)
    return std::nullopt;
  // The deadline lies 180 s before the start: the text counts to the start.
  const CTimeSpan Left(Deadline - Now + (TaskLead - OpenFor));
  const std::string Span = Left.Format(resText(res::CountdownFormat).c_str()).GetString();
  return resFormat(res::CountdownText, {Span});
}

ReserveCheckTexts reserveCheckTexts(const CReserve &Entry) {
  // The notice has the room for the full dates the list leaves out.
  return {resTime(303, Entry.Start) + " - " + resTime(304, Entry.End),
          formatText("%dch %s", {int64_t(Entry.Channel), Entry.Caption}),
          qualityText(Entry.Quality)};
}

int readShutDownMode() {
  // The key's calls write their output only on success: a missing key or
  // value keeps standby.
  CRegistryKey Key;
  DWORD Mode = 1;
  if (Key.Open(HKEY_CURRENT_USER, RostrelKey) == ERROR_SUCCESS)
    Key.ReadDword("ShutDownMode", Mode);
  return Mode ? 1 : 0;
}

bool hibernateWarns(int Mode, bool Warn, bool WakeLibraryPresent) {
  return Mode == 0 && Warn && !WakeLibraryPresent;
}

bool writeStandbyDialogOn(bool On) {
  CRegistryKey Key;
  if (Key.Create(HKEY_CURRENT_USER, RostrelKey) != ERROR_SUCCESS)
    return false;
  return Key.WriteDword("IsStandbyDlgOn", On ? 1 : 0) == ERROR_SUCCESS;
}

} // namespace schedmgr::ui
