// What the main dialog shows and allows, apart from its windows: the texts
// of one reservation's row, the stage texts and images, which commands the
// selection allows, the elapsed-time text and the status bar's prompt ids.
// The dialog keeps a copy of the task list's reservations in their order;
// a reservation's list position is its index in that copy.
#pragma once

#include "schedmgr/sched/reserve.h"

#include "platform/kernel/types.h"
#include "platform/user/user.h"

#include <optional>
#include <string>
#include <vector>

namespace schedmgr::ui {

// The texts of the five columns and the row's image.
struct ListRow {
  std::string Stage, Time, Caption, Quality, Repeat;
  int Image = 2;
};

// Column 0 when the list is filled, and its image.
std::string stageFillText(DWORD Stage);
int stageFillImage(DWORD Stage);
// Column 0 when a shown reservation changes stage; nothing for a stage that
// has no text (the column keeps what it shows).
std::optional<std::string> stageChangeText(DWORD Stage);

std::string timeText(const CReserve &Entry);
std::string qualityText(DWORD TapeQuality);
std::string repeatText(const CReserve &Entry);
ListRow rowOf(const CReserve &Entry);

// The running timer recording's elapsed time for the status bar.
std::string elapsedText(DWORD ElapsedMs);

// The recording must have run longer than this before it can be played.
inline constexpr DWORD PlayableAfterMs = 10000;

// Whether a command of the dialog may run for the selected entry (null when
// nothing is selected). Commands the selection does not govern answer true.
bool selectionAllows(UINT Command, const CReserve *Selected, bool ReserveRecording, DWORD ElapsedMs);
// The reservation wizard's mode letter of a command, or null.
const char *wizardModeOf(UINT Command);

// The prompt id WM_MENUSELECT stores for an item (0 for separators, popups
// and menu breaks; system commands map to 0xEF00 + (id - 0xF000) / 16; a
// closing menu to the idle prompt).
UINT menuPromptId(UINT ItemId, UINT Flags, HMENU Menu);

class MainListModel {
public:
  // A copy of the task list's reservations; every one is listed.
  void fill(std::vector<CReserve> Entries) { Rows = std::move(Entries); }
  size_t size() const { return Rows.size(); }
  const CReserve &at(size_t Position) const { return Rows[Position]; }
  // The list position of a reservation.
  std::optional<size_t> find(DWORD ReserveID) const;
  // Records a stage change; the position to update, when it is shown.
  std::optional<size_t> setStage(DWORD ReserveID, DWORD Stage);
  // The entry of a list item, or null (nothing selected, or stale).
  const CReserve *entryAt(int Item) const;

private:
  std::vector<CReserve> Rows;
};

} // namespace schedmgr::ui
