// What a test does to the library's dialogs as a user would, kept apart
// from the capture component's headers (the common controls' and the
// media graph's headers cannot meet in one file).
#pragma once

#include "platform/user/user.h"

#include <string>
#include <vector>

namespace tunerprefs::test {

void command(HWND Dialog, int Id, WORD Code = BN_CLICKED);
void choose(HWND Dialog, int Combo, int Index);
std::string text(HWND Dialog, int Id);
// The channel list's rows.
int rowCount(HWND Dialog);
std::string rowText(HWND Dialog, int Row, int Column);
void selectRow(HWND Dialog, int Row);
// A slider's maximum and position; moving it as a drag would.
int sliderMax(HWND Dialog, int Id);
int sliderPos(HWND Dialog, int Id);
void dragSlider(HWND Dialog, int Id, int Pos);
// A key pressed with Alt held, as from the keyboard.
bool pressAltKey(WORD Key);
// Asks the dialog for help as F1 would.
void askHelp(HWND Dialog);
// The help calls since the last look: "command file context" each.
std::vector<std::string> helpCalls();
// Compares the dialog's picture with the golden of that name.
bool matchesGolden(HWND Dialog, const std::string &Name);

} // namespace tunerprefs::test
