// Comparing what a window renders with a golden PNG kept beside the tests.
//
// Pixels match when every channel is within a tolerance; an image matches
// when no more than a budget of pixels differ, outside the masked
// rectangles (text is masked: glyphs are never compared pixel for pixel).
// TAVISK_UPDATE_GOLDEN=1 writes the rendered image as the new golden.
#pragma once

#include "platform/user/render.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tavisk::testing::ui {

struct Tolerance {
  int PerChannel = 0;     // largest difference of one channel that still matches
  int DifferingBudget = 0; // pixels that may differ beyond it
};

struct Comparison {
  bool SameSize = false;
  int Differing = 0;
  int FirstX = -1, FirstY = -1; // the first differing pixel
};

Comparison compareImages(const tavisk::ui::Image &Actual, const tavisk::ui::Image &Expected,
                         int PerChannel, const std::vector<RECT> &Masks = {});

std::optional<tavisk::ui::Image> loadPng(const std::string &Path);
bool savePng(const tavisk::ui::Image &Picture, const std::string &Path);

// Compares with the golden file (or rewrites it when asked to); on a
// mismatch the rendered image is written next to the test's temporary
// folder and named in the message.
::testing::AssertionResult matchesGolden(const tavisk::ui::Image &Actual,
                                         const std::string &GoldenPath, Tolerance Allowed,
                                         const std::vector<RECT> &Masks = {});

} // namespace tavisk::testing::ui
