// The driver's settings under its machine key: the feedback window's corner,
// whether it fades out and its font size, and the PC category. Reading a
// missing value writes its default; a key that cannot be opened gives the
// default and writes nothing.
#pragma once

#include <cstdint>

namespace irremote {

int readRemoconUIPosition();    // default 1 (top right)
int readRemoconUIFadeoutMode(); // default 1
int readRemoconUIFontSize();    // default 0
void writeRemoconUIPosition(int Value);
void writeRemoconUIFadeoutMode(int Value);
void writeRemoconUIFontSize(int Value);

// The PC-category id (0, 1, 2 for categories 5722, 1658, 1914): the stored
// id, or, when none is stored, Current, which is then stored; Current when
// the key cannot be opened.
int readPcCategoryCodeID(int Current);
void writePcCategoryCodeID(int Id);

} // namespace irremote
