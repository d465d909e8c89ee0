// Drawing the feedback window from its model: the indicator in its corner,
// the menu of targets with the selection bar, the marker, the selection tab
// and the status line, and the stretched menu while it opens or closes.
// Everything outside the shapes is the colour key, which the layered window
// makes transparent.
#pragma once

#include "irremote/feedback_model.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <string>

namespace irremote {

inline constexpr COLORREF FeedbackKeyColour = 0xC8C8C8;

struct FeedbackLabels {
  std::array<std::string, FeedbackRows> Rows;
  std::string FaceName = "Tahoma";
};

// The indicator's size for a font size.
SIZE feedbackIndicatorSize(int FontSize);

// Paints into an off-screen bitmap of the client's size and copies it to
// the device context in one blit.
void paintFeedback(HDC Target, int Width, int Height, const FeedbackModel &Model, const FeedbackLabels &Labels);

} // namespace irremote
