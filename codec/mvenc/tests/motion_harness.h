// Test helpers for motion estimation: a smooth texture that translates by
// a known step per frame, an encode loop over the exports, and a tally of
// the macroblock vectors each coded picture carries.
#pragma once

#include <map>
#include <vector>

#include "harness.h"

namespace mvenc_test {

// Frame N of a smooth texture moved by (Sx, Sy) half samples per frame;
// with Split the bottom field moves the other way horizontally.
Picture translating(int W, int H, int N, int Sx, int Sy, bool Split = false);

// Copies a picture (luma; grey chrominance) into a ring slot.
void fillFrame(MvencFrameSlot &Slot, const Picture &Src, const MvencParam &P);

// What the coded pictures carried. A macroblock counts as true when every
// vector it uses is the texture's displacement over its distance.
struct Tally {
  int Sx = 0, Sy = 0;
  int Macroblocks = 0, True = 0, Field = 0, OutOfRange = 0, Moving = 0;
  int Pictures[4] = {};
  std::map<int, Picture> *Reconstruction = nullptr;  // by display index, when wanted
};

// Encodes Frames pictures of the translating texture of T's step.
std::vector<uint8_t> encodeTranslating(MvencParam P, int Frames, Tally &T, bool Split = false);

}  // namespace mvenc_test
