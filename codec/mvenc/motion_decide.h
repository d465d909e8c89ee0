// Decisions taken from the search results of a macroblock: field or frame
// prediction, the prediction direction of B macroblocks, and the f_codes a
// picture needs for the vectors the searches can produce.
#pragma once

#include <cstdint>

namespace mvenc {

// Search result of one direction for a field-searched macroblock: record
// (top x, y, bottom x, y, frame x, y) and cost triple (top, bottom, frame).
struct FieldResult {
  const int32_t *Record;
  const int32_t *Cost;
};

// Motion type bits (field selects): first forward vector from the top field,
// second forward from the bottom field; the same for backward.
constexpr uint8_t kSameParityForward = 0x90;
constexpr uint8_t kSameParityBoth = 0x99;

// Direction bits: 2 forward, 1 backward, 3 interpolated. M is the anchor
// distance and Position the B-picture's place between anchors (from 1).
int selectBDirection(int32_t Mh, int32_t Mv, int32_t F, int32_t K, int32_t Position, int32_t M);

void decideFieldMotionP(int32_t MvFor[4], int32_t *Cost, uint8_t *Type, uint8_t *Motion, const FieldResult &Fwd);
void decideFieldMotionB(int32_t MvFor[4], int32_t MvBak[4], int32_t *Cost, uint8_t *Type, uint8_t *Motion,
                        const FieldResult &Fwd, const FieldResult &Bwd, int32_t Position, int32_t M);

// Largest vector component, in half samples, over Distance pictures.
// Axis 0 horizontal and 1 vertical of field-searched pictures, 2 frame
// vectors; Coarse is the tile step, First and Second the search ranges.
int32_t searchReach(bool TileSearch, int Axis, int32_t Distance, int32_t Coarse, int32_t First, int32_t Second);
// The f_code that covers Reach (0 when even f_code 9 does not).
int32_t selectFCode(bool Vertical, int32_t Reach);

}  // namespace mvenc
