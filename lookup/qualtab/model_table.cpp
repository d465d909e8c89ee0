// The model table: region list, recordable qualities, simultaneous-conversion
// permissions, decode-level blocks and the model's capabilities.
#include "lookup/qualtab/tables.h"

#include <algorithm>

namespace qualtab {

// Callers answer a null return with LastResult, so the failure has to be recorded before
// returning.
const ModelContents *ModelInfoTbl::contents() {
  if (!Contents) {
    fail(QUALTAB_E_MODEL_EMPTY);
    return nullptr;
  }
  return Contents.get();
}

QualtabResult ModelInfoTbl::regionCount() {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  // A missing list is an error, while a list that is present but empty gives a count of 0.
  if (!M->Regions)
    return fail(QUALTAB_E_NO_REGION_LIST);
  return static_cast<QualtabResult>(M->Regions->size());
}

QualtabResult ModelInfoTbl::regionAt(int Index) {
  QualtabResult Count = regionCount();
  // Passing the negative count on keeps "no list" distinct from "bad index". It also guarantees
  // that Contents and Regions exist when the element is read below.
  if (Count < 0)
    return Count;
  if (Index < 0 || Index >= Count)
    return fail(QUALTAB_E_BAD_REGION_INDEX);
  return (*Contents->Regions)[static_cast<size_t>(Index)];
}

QualtabResult ModelInfoTbl::recTqCount() {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  if (!M->RecTq)
    return fail(QUALTAB_E_NO_RECTQ_LIST);
  return static_cast<QualtabResult>(M->RecTq->Qualities.size());
}

QualtabResult ModelInfoTbl::recTqAt(int Index) {
  QualtabResult Count = recTqCount();
  if (Count < 0)
    return Count;
  if (Index < 0 || Index >= Count)
    return fail(QUALTAB_E_BAD_RECTQ_INDEX);
  return Contents->RecTq->Qualities[static_cast<size_t>(Index)];
}

// Calls recTqCount for its checks alone. A list with no qualities still yields DefaultTq, because
// a count of 0 is not a failure.
QualtabResult ModelInfoTbl::defaultTq() {
  QualtabResult Count = recTqCount();
  if (Count < 0)
    return Count;
  return Contents->RecTq->DefaultTq;
}

QualtabResult ModelInfoTbl::simulConvPermit(int FunctionId) {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  if (!M->SimulConv)
    return fail(QUALTAB_E_NO_SIMULCONV_LIST);
  // The first entry for the function decides, so a later duplicate has no effect. An id without an
  // entry gives an error, not a permit of 0.
  for (const SimulConvEntry &E : *M->SimulConv) {
    if (E.FunctionId == FunctionId)
      return E.Permit;
  }
  return fail(QUALTAB_E_NO_SIMULCONV);
}

// Both bounds are inclusive and the first matching row wins. With rows 0 to 2 and 2 to 5, a Cq of
// 2 takes the first; a Cq of 6 matches neither and gives null.
static const DecodeBorder *findBorder(const DecodeBlock &Block, int Cq) {
  for (const DecodeBorder &B : Block.Rows) {
    if (B.Lower <= Cq && Cq <= B.Upper)
      return &B;
  }
  return nullptr;
}

QualtabResult ModelInfoTbl::playDecodeLevel(int Cq) {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  if (!M->Play)
    return fail(QUALTAB_E_NO_PLAY_BLOCK);
  const DecodeBorder *B = findBorder(*M->Play, Cq);
  return B ? B->DecodeLv : fail(QUALTAB_E_NO_PLAY_LEVEL);
}

// Uses the same search as playDecodeLevel, but on the recording block and with its own error
// codes, so a caller can tell which side lacked a level.
QualtabResult ModelInfoTbl::recDecodeLevel(int Cq) {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  if (!M->Rec)
    return fail(QUALTAB_E_NO_REC_BLOCK);
  const DecodeBorder *B = findBorder(*M->Rec, Cq);
  return B ? B->DecodeLv : fail(QUALTAB_E_NO_REC_LEVEL);
}

QualtabResult ModelInfoTbl::recVariableMode() {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  if (!M->Rec)
    return fail(QUALTAB_E_NO_REC_BLOCK);
  return M->Rec->VariableMode;
}

QualtabResult ModelInfoTbl::colorStandard() {
  const ModelContents *M = contents();
  if (!M)
    return LastResult;
  // Zero means the model sets no standard of its own, and the region then decides. With RegionNo
  // 81 and no own value, the answer is 0x2.
  if (M->ColorStandard != 0)
    return M->ColorStandard;
  return colorStandardOfRegion(M->RegionNo);
}

namespace {
struct RegionStandard {
  int32_t Region;
  int32_t Standard;
};
} // namespace

// Analog video standard bits, as the capture driver's video decoder names
// them: NTSC M 0x1, NTSC M Japan 0x2, PAL B 0x10, PAL D 0x20, PAL I 0x100,
// PAL N 0x400, SECAM B 0x1000, SECAM D 0x2000, SECAM L 0x40000.
static const RegionStandard RegionStandards[] = {
    {1, 0x1},      {52, 0x1},     {63, 0x1},     {81, 0x2},     {31, 0x10},
    {32, 0x10},    {34, 0x10},    {41, 0x10},    {43, 0x10},    {45, 0x10},
    {46, 0x10},    {47, 0x10},    {49, 0x10},    {61, 0x10},    {64, 0x10},
    {65, 0x10},    {66, 0x10},    {91, 0x10},    {390, 0x10},   {40, 0x20},
    {44, 0x100},   {54, 0x400},   {30, 0x1000},  {36, 0x2000},  {33, 0x40000},
};

// The table is grouped by standard, not sorted by region, so the search has to be linear. An
// unlisted region gives 0, which callers receive as an ordinary result and not as an error code.
int32_t colorStandardOfRegion(int32_t Region) {
  auto It = std::find_if(std::begin(RegionStandards), std::end(RegionStandards),
                         [Region](const RegionStandard &R) { return R.Region == Region; });
  return It == std::end(RegionStandards) ? 0 : It->Standard;
}

} // namespace qualtab
