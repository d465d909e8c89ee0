/*
 * Turns a reservation into the strings and image of its row, and decides which commands it
 * permits, without touching a window. The Stages table supplies the texts and images for both
 * filling and later changes, and rowOf gathers the five columns. MainListModel holds the copies
 * that list positions refer to; setStage alters a copy, so selectionAllows judges the new stage
 * without a refill.
 */
#include "schedmgr/ui/main_list_model.h"

#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/host.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/mfc/ctime.h"

namespace schedmgr::ui {

namespace {

struct StageTexts {
  DWORD Stage;
  UINT FillText;
  UINT ChangeText; // 0: the empty text
  int Image;
};

// Looked up by Stage value, so the order is free. Fill and change texts differ for stage 0 (200
// against the empty text) and for ReserveCancelled (207 against 208).
constexpr StageTexts Stages[] = {
    {0, 200, 0, 2},   {1, 201, 201, 2}, {2, 209, 209, 2}, {3, 203, 203, 2},     {4, 210, 210, 2},
    {5, 204, 204, 2}, {6, 205, 205, 0}, {7, 206, 206, 0}, {ReserveCancelled, 207, 208, 0},
};

const StageTexts *stageOf(DWORD Stage) {
  for (const StageTexts &S : Stages)
    if (S.Stage == Stage)
      return &S;
  // For an unknown stage the callers fall back to an empty text, image 2, or no change at all.
  return nullptr;
}

constexpr UINT WeekdayText = 5503; // 5503 Monday ... 5509 Sunday

} // namespace

std::string stageFillText(DWORD Stage) {
  const StageTexts *S = stageOf(Stage);
  return S ? resText(S->FillText) : std::string();
}

int stageFillImage(DWORD Stage) {
  const StageTexts *S = stageOf(Stage);
  return S ? S->Image : 2;
}

std::optional<std::string> stageChangeText(DWORD Stage) {
  const StageTexts *S = stageOf(Stage);
  if (!S)
    return std::nullopt;
  return S->ChangeText ? resText(S->ChangeText) : std::string();
}

// The time column is narrow: the start without seconds and the end as a
// time of day (an end before the start's time of day is on the next day).
std::string timeText(const CReserve &Entry) {
  return resTime(res::ListStartFormat, Entry.Start) + " - " + resTime(res::ListEndFormat, Entry.End);
}

std::string qualityText(DWORD TapeQuality) {
  char Caption[QUALTAB_CAPTION_SIZE] = "";
  if (QualtabGetCaptionFromMQ(Caption, QualtabTQtoMQ(int(TapeQuality))) < 0)
    return {};
  // Guarantees termination even if the caption filled the whole buffer.
  Caption[sizeof Caption - 1] = '\0';
  return Caption;
}

std::string repeatText(const CReserve &Entry) {
  switch (Entry.Repeat) {
  case REPEAT_ONCE:
    return resText(res::RepeatOnce);
  case REPEAT_DAILY:
    return resText(5501);
  case REPEAT_WEEKDAYS: {
    // One blank before each day, so the days read apart.
    std::string Text = resText(5502);
    // Bit 0 is Monday. A mask of 0x11 has bits 0 and 4 set, so texts 5503 (Monday) and 5507
    // (Friday) are added.
    for (UINT Day = 0; Day < 7; ++Day)
      if (Entry.WeekdayMask & (1u << Day))
        Text += " " + resText(WeekdayText + Day);
    return Text;
  }
  default:
    return {};
  }
}

ListRow rowOf(const CReserve &Entry) {
  return {stageFillText(Entry.NowStatus), timeText(Entry), Entry.Caption, qualityText(Entry.Quality),
          repeatText(Entry), stageFillImage(Entry.NowStatus)};
}

std::string elapsedText(DWORD ElapsedMs) {
  // The division drops the part second: 65999 ms becomes 65 s, shown as 1 minute 5 seconds.
  return CTimeSpan(int64_t(ElapsedMs / 1000)).Format(resText(res::ElapsedFormat).c_str()).GetString();
}

bool selectionAllows(UINT Command, const CReserve *Selected, bool ReserveRecording, DWORD ElapsedMs) {
  // An entry with id 0 counts as no reservation, just like an empty selection.
  const bool Reservation = Selected && Selected->dwReserveID != 0;
  const DWORD Stage = Reservation ? Selected->NowStatus : 0;
  const bool Finished = Stage == 7 || Stage == ReserveCancelled;
  switch (Command) {
  case ID_RM_CHANGE:
  case ID_RM_MOVE:
  case ID_RM_DELETE:
  case ID_RM_VIEW:
  case ID_RM_TEST2:
    return Reservation && Stage != 6 && !Finished;
  case ID_RM_EXTEND:
    // A reservation can still be made longer while it records.
    return Reservation && !Finished;
  case ID_RM_PLAY:
    // Stage 6 needs the host to be recording and the limit to be passed: 10000 ms is still
    // refused, 10001 ms is enough.
    return Reservation &&
           (Stage == 7 || (Stage == 6 && ReserveRecording && ElapsedMs > PlayableAfterMs));
  default:
    return true;
  }
}

const char *wizardModeOf(UINT Command) {
  switch (Command) {
  case ID_RM_NEW:
    return "N";
  case ID_RM_CHANGE:
    return "C";
  case ID_RM_MOVE:
    return "M";
  case ID_RM_EXTEND:
    return "E";
  case ID_RM_DELETE:
    return "R";
  case ID_RM_VIEW:
    return "V";
  default:
    return nullptr;
  }
}

UINT menuPromptId(UINT ItemId, UINT Flags, HMENU Menu) {
  // Has to come before the flag test, because 0xFFFF contains those bits as well and a closing
  // menu would then yield 0.
  if (Flags == 0xFFFF && !Menu)
    return res::IdlePrompt;
  if (Flags & (MF_SEPARATOR | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK))
    return 0;
  // System command ids are 16 apart, so 0xF060 maps to 0xEF06.
  if (ItemId >= 0xF000 && ItemId < 0xF1F0)
    return 0xEF00 + (ItemId - 0xF000) / 16;
  return ItemId;
}

std::optional<size_t> MainListModel::find(DWORD ReserveID) const {
  for (size_t I = 0; I < Rows.size(); ++I)
    if (Rows[I].dwReserveID == ReserveID)
      return I;
  return std::nullopt;
}

std::optional<size_t> MainListModel::setStage(DWORD ReserveID, DWORD Stage) {
  // Changes just the dialog's copy; the next fill replaces it with the host's data.
  std::optional<size_t> Position = find(ReserveID);
  if (Position)
    Rows[*Position].NowStatus = Stage;
  return Position;
}

const CReserve *MainListModel::entryAt(int Item) const {
  return Item >= 0 && size_t(Item) < Rows.size() ? &Rows[size_t(Item)] : nullptr;
}

} // namespace schedmgr::ui
