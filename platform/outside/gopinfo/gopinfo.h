// Stand-in for the maker's GOP position library: where the groups of
// pictures of a tape's movie data begin.
//
// A position answered is the start of the pack in which a group of pictures
// begins (with its sequence header, or with its GOP header when no sequence
// header precedes it); in a stream without packs, that start code itself.
// When there is no further group, PiGetNextGopPos gives the movie size and
// PiGetPrevGopPos 0; a tape that cannot be read gives the same.
#pragma once

#include "platform/kernel/types.h"

struct TapeInfo;

// The database client window the calls below read the tape through.
TAVISK_EXPORT void PiSetWindowHandle(HWND Window);
// The first group that begins after Position.
TAVISK_EXPORT ULONGLONG PiGetNextGopPos(DWORD TapeID, DWORD PositionLow, DWORD PositionHigh);
// The last group that begins before Position.
TAVISK_EXPORT ULONGLONG PiGetPrevGopPos(DWORD TapeID, DWORD PositionLow, DWORD PositionHigh);
// The MPEG kind and byte rate of a tape opened for reading: Info[0] the kind
// (1 MPEG-1, 2 MPEG-2), Info[1] bytes a second (the rate the first pack
// declares), Info[2] to Info[4] 0. Non-zero on success; 0, with Info as it
// was, when the movie data begins neither with a pack nor with a sequence
// header. The tape's read position is put back.
TAVISK_EXPORT DWORD PiGetMpegInfoLight(DWORD Info[5], TapeInfo *Tape);
