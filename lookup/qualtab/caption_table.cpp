// The caption table: ten lists of (identifier, text), searched linearly.
#include "lookup/qualtab/tables.h"

#include <cstring>

namespace qualtab {

// Turns a caption list and a code into text copied to the caller's buffer. The CaptionList value
// indexes both this table and Contents->Lists, so the rows must keep the order of the enumerators;
// a moved row would report another list's error codes. An absent list and an identifier absent
// from its list fail with two different codes of the row. tqList, mqList and cqList choose the
// list for a caption kind.
const std::array<CaptionListInfo, CaptionListCount> CaptionLists = {{
    {"TQ_Short", "ID%u", QUALTAB_CAPTION_SIZE, -90, -164},
    {"TQ_Long", "ID%u", QUALTAB_CAPTION_SIZE, -91, -165},
    {"TQ_Exp", "ID%u", QUALTAB_EXP_SIZE, -92, -166},
    {"MQ_Short", "ID%u", QUALTAB_CAPTION_SIZE, -93, -161},
    {"MQ_Long", "ID%u", QUALTAB_CAPTION_SIZE, -94, -162},
    {"MQ_Exp", "ID%u", QUALTAB_EXP_SIZE, -95, -163},
    {"CQ_Short", "ID%u", QUALTAB_CAPTION_SIZE, -96, -167},
    {"CQ_Long", "ID%u", QUALTAB_CAPTION_SIZE, -97, -168},
    {"CQ_Exp", "ID%u", QUALTAB_EXP_SIZE, -98, -169},
    {"Region", "No%u", QUALTAB_REGION_NAME_SIZE, -99, -170},
}};

QualtabResult StrInfoTbl::lookup(CaptionList List, int Id, char *Buf) {
  if (!Contents)
    return fail(QUALTAB_E_CAPTION_EMPTY);
  const CaptionListInfo &Info = CaptionLists[static_cast<size_t>(List)];
  const auto &Entries = Contents->Lists[static_cast<size_t>(List)];
  if (!Entries)
    return fail(Info.Missing);

  // Region names take the last entry with the number, every other list the
  // first one.
  const QualtabCaption *Match = nullptr;
  for (const QualtabCaption &C : *Entries) {
    if (C.Id != Id)
      continue;
    Match = &C;
    // With entries (1, A) and (1, B), Region goes on to B while the other lists stop at A.
    if (List != CaptionList::Region)
      break;
  }
  if (!Match)
    return fail(Info.NotFound);
  // Copies the terminator too, so Buf needs Text.size() + 1 bytes; the failure paths above leave
  // it untouched.
  std::memcpy(Buf, Match->Text.c_str(), Match->Text.size() + 1);
  return 0;
}

static CaptionList pick(CaptionKind Kind, CaptionList Short, CaptionList Long, CaptionList Exp) {
  switch (Kind) {
  case CaptionKind::Short:
    return Short;
  case CaptionKind::Long:
    return Long;
  case CaptionKind::Exp:
    return Exp;
  }
  // Reached when Kind matches none of the three cases.
  return Short;
}

CaptionList tqList(CaptionKind Kind) {
  return pick(Kind, CaptionList::TqShort, CaptionList::TqLong, CaptionList::TqExp);
}
CaptionList mqList(CaptionKind Kind) {
  return pick(Kind, CaptionList::MqShort, CaptionList::MqLong, CaptionList::MqExp);
}
CaptionList cqList(CaptionKind Kind) {
  return pick(Kind, CaptionList::CqShort, CaptionList::CqLong, CaptionList::CqExp);
}

} // namespace qualtab
