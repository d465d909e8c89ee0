// The feedback window's settings under the driver's machine key: its corner,
// whether it fades out, and its font size. Reading a missing value writes its
// default; a key that cannot be opened gives the default and writes nothing.
#pragma once

#include <cstdint>

namespace irremote {

int readRemoconUIPosition();    // default 1 (top right)
int readRemoconUIFadeoutMode(); // default 1
int readRemoconUIFontSize();    // default 0
void writeRemoconUIPosition(int Value);
void writeRemoconUIFadeoutMode(int Value);
void writeRemoconUIFontSize(int Value);

} // namespace irremote
