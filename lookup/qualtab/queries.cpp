// Answers of qualtab that combine its tables: conversions between the quality
// code families, captions with their fallbacks and decode levels.
#include "lookup/qualtab/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qualtab {

// --- Conversions -------------------------------------------------------------

QualtabResult CQualtabApp::tqToSsxq(int Tq) {
  // Tape qualities 0 to 2 have fixed index codes, whatever the rows say, so
  // capsules stay readable by every model.
  switch (Tq) {
  case 0:
    return 5;
  case 1:
    return 8;
  case 2:
    return 2;
  }
  const QualtabQualityRow *Row;
  QualtabResult R = Quality->findByTapeQuality(Tq, QUALTAB_E_NO_TQ_FOR_SSXQ, &Row);
  // Only qualities outside 0 to 2 reach the rows. With the installed table, quality 3 gives 148.
  return R < 0 ? fail(R) : Row->SsxQuality;
}

QualtabResult CQualtabApp::tqToCq(int Tq) {
  const QualtabQualityRow *Row;
  QualtabResult R = Quality->findByTapeQuality(Tq, QUALTAB_E_NO_ROW_CQ, &Row);
  return R < 0 ? fail(R) : Row->ContentsQuality;
}

QualtabResult CQualtabApp::tqToMq(int Tq) {
  const QualtabQualityRow *Row;
  QualtabResult R = Quality->findByTapeQuality(Tq, QUALTAB_E_NO_TQ_FOR_MQ, &Row);
  return R < 0 ? fail(R) : Row->ModelQuality;
}

// Fixed codes are settled by the switch before the rows are searched, so a row cannot redefine
// them. Several codes share one quality: 5, 6 and 145 all give 0, while tqToSsxq(0) gives 5, so a
// round trip need not return the code it began with.
QualtabResult CQualtabApp::ssxqToTq(int Ssxq) {
  // Index codes of earlier models, some of which stand for qualities this
  // model cannot record (QUALTAB_TQ_UNKNOWN).
  switch (Ssxq) {
  case 1:
  case 3:
  case 4:
    return QUALTAB_TQ_UNKNOWN;
  case 2:
  case 147:
    return 2;
  case 5:
  case 6:
  case 145:
    return 0;
  case 7:
  case 8:
  case 146:
    return 1;
  }
  const QualtabQualityRow *Row;
  QualtabResult R = Quality->findBySsxQuality(Ssxq, QUALTAB_E_NO_ROW_TQ, &Row);
  return R < 0 ? fail(R) : Row->TapeQuality;
}

// Goes through the tape quality, the key both steps share. Code 3 becomes QUALTAB_TQ_UNKNOWN,
// which passes the sign test and then finds no row, so the caller receives QUALTAB_E_NO_ROW_CQ
// from the second step.
QualtabResult CQualtabApp::ssxqToCq(int Ssxq) {
  QualtabResult Tq = ssxqToTq(Ssxq);
  return Tq < 0 ? Tq : tqToCq(Tq);
}

QualtabResult CQualtabApp::ssxqToMq(int Ssxq) {
  QualtabResult Tq = ssxqToTq(Ssxq);
  return Tq < 0 ? Tq : tqToMq(Tq);
}

QualtabResult CQualtabApp::cqToTq(int Cq) {
  const QualtabQualityRow *Row;
  QualtabResult R = Quality->findByContentsQuality(Cq, QUALTAB_E_NO_ROW_TQ, &Row);
  return R < 0 ? fail(R) : Row->TapeQuality;
}

// The first recordable tape quality of grade Mq; *Found false when the model
// records none of that grade.
QualtabResult CQualtabApp::mqToTqAmongRecordable(int Mq, bool *Found) {
  *Found = false;
  QualtabResult Count = Model->recTqCount();
  if (Count < 0)
    return fail(Count);
  for (int I = 0; I < Count; ++I) {
    QualtabResult Tq = Model->recTqAt(I);
    QualtabResult Grade = tqToMq(Tq);
    // A recordable quality without a row is passed over, so one unmatched entry does not hide
    // later ones. Other errors, such as an empty quality table, end the search.
    if (Grade == QUALTAB_E_NO_TQ_FOR_MQ)
      continue;
    if (Grade < 0)
      return Grade;
    if (Grade == Mq) {
      *Found = true;
      // The first match wins, so the order of the model's list decides between two qualities of
      // the same grade.
      return Tq;
    }
  }
  // Tape quality 0 is a real answer too, so callers must test *Found before they use this value.
  return 0;
}

QualtabResult CQualtabApp::mqToTq(int Mq) {
  // A grade the model cannot record falls back to a neighbouring grade, then
  // to the model's default quality.
  static const int Neighbours[5][2] = {{1, -1}, {0, -1}, {3, 1}, {4, -1}, {3, -1}};
  // This check must come first, because Mq is used below as an index into the five rows of
  // Neighbours.
  if (Mq < QUALTAB_MQ_VL || Mq > QUALTAB_MQ_SH)
    return fail(QUALTAB_E_BAD_MQ);
  bool Found;
  QualtabResult Tq = mqToTqAmongRecordable(Mq, &Found);
  if (Tq < 0 || Found)
    return Tq;
  // Neighbours are tried from left to right and -1 ends the row: grade 2 tries 3 and then 1, while
  // grade 0 tries only 1.
  for (int Neighbour : Neighbours[Mq]) {
    if (Neighbour < 0)
      break;
    Tq = mqToTqAmongRecordable(Neighbour, &Found);
    if (Tq < 0 || Found)
      return Tq;
  }
  QualtabResult Default = Model->defaultTq();
  return Default < 0 ? fail(Default) : Default;
}

QualtabResult CQualtabApp::mqToSsxq(int Mq) {
  QualtabResult Tq = mqToTq(Mq);
  return Tq < 0 ? Tq : tqToSsxq(Tq);
}

// --- Captions ----------------------------------------------------------------

QualtabResult CQualtabApp::captionFromTq(CaptionKind Kind, int Tq, char *Buf) {
  CaptionList List = tqList(Kind);
  QualtabResult R = Captions->lookup(List, Tq, Buf);
  // Only this list's own not-found code leads to the fallback. A copied caption, or an error such
  // as an empty table, is returned at once.
  if (R != CaptionLists[static_cast<size_t>(List)].NotFound)
    return R < 0 ? fail(R) : R;
  QualtabResult Mq = tqToMq(Tq);
  if (Mq < 0)
    return Mq;
  R = Captions->lookup(mqList(Kind), Mq, Buf);
  return R < 0 ? fail(R) : R;
}

// Falls back one family only: a contents quality without a caption takes that of its tape quality,
// and a miss there is final. It does not go on to the grade captions as captionFromTq does.
QualtabResult CQualtabApp::captionFromCq(CaptionKind Kind, int Cq, char *Buf) {
  CaptionList List = cqList(Kind);
  QualtabResult R = Captions->lookup(List, Cq, Buf);
  if (R != CaptionLists[static_cast<size_t>(List)].NotFound)
    return R < 0 ? fail(R) : R;
  QualtabResult Tq = cqToTq(Cq);
  if (Tq < 0)
    return Tq;
  R = Captions->lookup(tqList(Kind), Tq, Buf);
  return R < 0 ? fail(R) : R;
}

QualtabResult CQualtabApp::caption(CodeFamily Family, CaptionKind Kind, int Code, char *Buf) {
  switch (Family) {
  case CodeFamily::Mq: {
    QualtabResult R = Captions->lookup(mqList(Kind), Code, Buf);
    return R < 0 ? fail(R) : R;
  }
  case CodeFamily::Tq:
    return captionFromTq(Kind, Code, Buf);
  case CodeFamily::Cq:
    return captionFromCq(Kind, Code, Buf);
  }
  return 0;
}

// A grade has no row of its own, so it is first turned into a tape quality by mqToTq. For a grade
// the model cannot record, the row is therefore that of a neighbouring grade or of the default
// quality.
QualtabResult CQualtabApp::rowOfCode(CodeFamily Family, int Code, const QualtabQualityRow **Out) {
  QualtabResult R = 0;
  switch (Family) {
  case CodeFamily::Mq: {
    QualtabResult Tq = mqToTq(Code);
    if (Tq < 0)
      return Tq;
    R = Quality->findByTapeQuality(Tq, QUALTAB_E_NO_ROW_TQ, Out);
    break;
  }
  case CodeFamily::Tq:
    R = Quality->findByTapeQuality(Code, QUALTAB_E_NO_ROW_TQ, Out);
    break;
  case CodeFamily::Cq:
    R = Quality->findByContentsQuality(Code, QUALTAB_E_NO_ROW_CQ, Out);
    break;
  }
  return R < 0 ? fail(R) : R;
}

// The caption follows the code asked for, but type and rate come from the row found by rowOfCode,
// which may belong to a substitute quality. Text is gathered in Short first, so Buf is written
// only after both lookups succeed.
QualtabResult CQualtabApp::qualityCaption(CodeFamily Family, bool WithType, int Code, char *Buf) {
  char Short[QUALTAB_CAPTION_SIZE];
  QualtabResult R = caption(Family, CaptionKind::Short, Code, Short);
  if (R < 0)
    return R;
  const QualtabQualityRow *Row;
  R = rowOfCode(Family, Code, &Row);
  if (R < 0)
    return R;
  int Type = mpegTypeOfDetail(Row->ContentsType_Detail);
  if (!WithType) {
    std::snprintf(Buf, QUALTAB_QUALITY_CAPTION_SIZE, "%s MPEG%d", Short, Type);
    return 0;
  }
  char Rate[16];
  bitRateText(Row->MuxBitrate, Rate);
  std::snprintf(Buf, QUALTAB_QUALITY_CAPTION_SIZE, "%s MPEG%d %s", Short, Type, Rate);
  return 0;
}

QualtabResult CQualtabApp::countryName(char *Buf, int Region) {
  QualtabResult R = Captions->lookup(CaptionList::Region, Region, Buf);
  return R < 0 ? fail(R) : R;
}

// Kilobits are cut off, not rounded: 99999 reads "99Kbps". From 100000 up to 1899999 one decimal
// is shown, so 1411200 reads "1.4Mbps". Above that 8600000 reads "9Mbps".
void bitRateText(int32_t V, char Out[16]) {
  // Rates of 1.9 Mbps and more are shown as whole megabits, rounded to the
  // nearest one, so 1.95 Mbps reads "2Mbps" and never "1Mbps".
  if (V < 100000)
    std::snprintf(Out, 16, "%dKbps", V / 1000);
  else if (V <= 1899999)
    std::snprintf(Out, 16, "%.1fMbps", V * 0.000001);
  else
    std::snprintf(Out, 16, "%.fMbps", V * 0.000001);
}

// --- Decode levels -----------------------------------------------------------

QualtabResult CQualtabApp::decodeLevel(int Tq) {
  // The model's decode borders are ranges of contents quality, so the tape quality is converted
  // before it is compared with them.
  QualtabResult Cq = tqToCq(Tq);
  if (Cq < 0)
    return Cq;
  QualtabResult R = Model->playDecodeLevel(Cq);
  return R < 0 ? fail(R) : R;
}

QualtabResult CQualtabApp::decodeLevelWhenRecording(int TqPlay, int TqRec) {
  const QualtabQualityRow *Play;
  const QualtabQualityRow *Rec;
  QualtabResult R = Quality->findByTapeQuality(TqPlay, QUALTAB_E_NO_ROW_TQ, &Play);
  if (R < 0)
    return fail(R);
  R = Quality->findByTapeQuality(TqRec, QUALTAB_E_NO_ROW_TQ, &Rec);
  if (R < 0)
    return fail(R);
  // A quality without a multiplex rate is not really played or recorded.
  if (Play->MuxBitrate == 0 || Rec->MuxBitrate == 0)
    return 0;

  // Both levels are worked out before the mode is read, so a quality outside its borders fails the
  // call even when the mode would use only the other level.
  QualtabResult A = decodeLevel(TqPlay);
  if (A < 0)
    return A;
  QualtabResult CqRec = tqToCq(TqRec);
  if (CqRec < 0)
    return CqRec;
  QualtabResult B = Model->recDecodeLevel(CqRec);
  if (B < 0)
    return fail(B);
  // Mode 1 takes the level of the played quality and mode 2 that of the recorded one. Any other
  // value takes the lower: levels 2 and 1 give 1.
  switch (Model->recVariableMode()) {
  case 1:
    return A;
  case 2:
    return B;
  }
  return std::min(A, B);
}

} // namespace qualtab
