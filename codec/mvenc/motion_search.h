// Full-pel macroblock search and its drivers.
//
// A search finds the best integer displacement of one macroblock's luma
// block (16x16 frame block, or one 16x8 field against the reference field
// of the same parity) inside the macroblock's window, keeps the 3x3
// neighbourhood costs of the result in a cost table and hands that to the
// half-pel estimate. Costs other than the zero vector's are taken on half of
// the block's columns and doubled: the centre half (columns 4 to 11), or in
// some stages of the SSE member the right half (8 to 15) of blocks in even
// macroblock columns and the left half (0 to 7) in odd ones. The MMX and SSE
// members take the frame coarse stage on the half-width pictures over the
// block's upper 8 lines only.
//
// Three drivers per kind serve the checkerboard order of the motion stage:
// "first" searches a window around a centre; "row" and "column" start from
// the better of two neighbours' vectors (left/right, above/below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/mvenc/codepath.h"
#include "codec/mvenc/me_kernels.h"

namespace mvenc {

// Search record of one macroblock and direction: top field vector, bottom
// field vector, frame vector, in half samples (field vectors vertically in
// half field lines).
constexpr int kRecordWords = 6;
// Cost triple: top field, bottom field, frame.
constexpr int kCostWords = 3;

struct MeSearch {
  // Luma planes of the reference and the current picture, and their
  // half-width pictures (null when the coarse stage samples the window on a
  // 2x2 grid instead).
  const uint8_t *RefY = nullptr, *CurY = nullptr;
  const uint8_t *RefHalf = nullptr, *CurHalf = nullptr;
  ptrdiff_t L = 0, Hs = 0;
  // Window of the block's top-left sample for the macroblock being searched:
  // columns, frame rows and field rows.
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0, FieldTop = 0, FieldBottom = 0;
  // [2], [3]: first search range (h, v); [4], [5]: second (bottom field).
  int32_t Range[6] = {};
  int32_t MbCols = 0, MbCount = 0;
  int32_t (*Sad16)(const uint8_t *, const uint8_t *, ptrdiff_t, int) = sad16Plain;
  int32_t (*Sad8)(const uint8_t *, const uint8_t *, ptrdiff_t, int) = sad8Plain;
  void (*Sad8Triple)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int, int32_t[3]) = sad8TriplePlain;
  void (*Sad8Five)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int32_t[5]) = sad8FivePlain;
  void (*Sad8Nine)(const uint8_t *, const uint8_t *, ptrdiff_t, int, int32_t[9]) = sad8NinePlain;
  SearchMember Member = SearchMember::Plain;
  MeCostTable TopTable = {}, BottomTable = {}, FrameTable = {};
};

// Searches leave a full-pel displacement in Vec (vertical in field lines for
// field searches); window searches read the centre from it.
void fieldWindowSearch(MeSearch &S, int Parity, int32_t Vec[2], MeCostTable &T, int32_t Threshold, int32_t Rh,
                       int32_t Rv, int32_t X, int32_t Y);
void frameWindowSearch(MeSearch &S, int32_t Vec[2], MeCostTable &T, int32_t Threshold, int32_t Rh, int32_t Rv,
                       int32_t X, int32_t Y);
void fieldPredictorSearch(MeSearch &S, int Parity, int32_t Vec[2], const int32_t Pred[4], MeCostTable &T, int32_t X,
                          int32_t Y);
void framePredictorSearch(MeSearch &S, int32_t Vec[2], const int32_t Pred[4], MeCostTable &T, int32_t X, int32_t Y);

// Drivers. Record and Cost point at the macroblock's entries; neighbours'
// records are read from the same arrays. Each returns the intra threshold.
enum class MeCategory { First, Row, Column };
int32_t searchFieldMacroblock(MeSearch &S, MeCategory Kind, int32_t *Records, int32_t *Costs, int32_t Address,
                              int32_t IntraCost, int32_t X, int32_t Y);
int32_t searchFrameMacroblock(MeSearch &S, MeCategory Kind, int32_t *Records, int32_t *Costs, int32_t Address,
                              int32_t IntraCost, int32_t X, int32_t Y);

}  // namespace mvenc
