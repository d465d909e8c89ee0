/*
 * Builds, frees and copies the parameter sets passed to psmux. The sub-records of a set sit either
 * on the heap, for callers of initEncParams, or inside an OwnedEncParams. Both routes link the
 * records first and call writeDefaults last, because it fills just the records it can reach.
 * Copying moves values and leaves each set its own pointers.
 */
#include "filters/encmux/enc_params.h"

#include <cstring>
#include <new>

namespace encmux {

void writeDefaults(PsmuxSetup &Setup) {
  Setup.dwMuxType = PSMUX_TYPE_MPEG2_PROGRAM;
  Setup.dwMuxRate = 0;
  Setup.dwVideoCount = 0; // set from the connected inputs
  Setup.dwAudioCount = 0;
  Setup.dwReserved[0] = 0;
  for (int I = 1; I < 9; ++I)
    Setup.dwReserved[I] = 0xFFFFFFFF;

  if (Setup.ppVideoParam && Setup.ppVideoParam[0]) {
    PsmuxVideoParam &V = *Setup.ppVideoParam[0];
    // Saved because the memset clears the whole record, pointer included. Without this a heap set
    // would lose its descriptor and exitEncParams could not free it.
    PsmuxThumbDesc *Thumb = V.pThumbDesc;
    std::memset(&V, 0, sizeof V);
    V.pThumbDesc = Thumb;
    V.dwInputFormat = PSMUX_INPUT_YUY2;
    V.dwFrameRateCode = 4;
    V.dwFrameDropRatio = 1;
    V.dwWidth = 352;
    V.dwHeight = 480;
    V.dwDisplayWidth = 352;
    V.dwDisplayHeight = 480;
    V.dwAspectRatio = 2;
    V.dwVideoFormat = 2;
    V.dwVideoType = PSMUX_VIDEO_DVD_INTERLACED;
    V.dwBitRate = 3670000;
    V.dwTcDropFrame = 1;  // word 18
    V.alEncoderWords[1] = 2; // word 20
    V.dwPictureUserData = 1; // word 27
    V.lBottomFieldFirst = -1;
    V.lGopLength = 18;
    V.lThumbnailMode = PSMUX_THUMBNAILS_ON;
    V.dwExtraOption = 1;
    if (Thumb)
      *Thumb = {80, 60, PSMUX_THUMB_FORMAT_RGB12};
  }
  if (Setup.ppAudioParam && Setup.ppAudioParam[0])
    *Setup.ppAudioParam[0] = {48000, 2, 16, 0, 256000, 1, 0};
}

bool initEncParams(PsmuxSetup &Setup) {
  std::memset(&Setup, 0, sizeof Setup);
  auto *VideoList = new (std::nothrow) PsmuxVideoParam *[1] {};
  auto *AudioList = new (std::nothrow) PsmuxAudioParam *[1] {};
  auto *Video = new (std::nothrow) PsmuxVideoParam{};
  auto *Thumb = new (std::nothrow) PsmuxThumbDesc{};
  auto *Audio = new (std::nothrow) PsmuxAudioParam{};
  // One failed allocation undoes the others; delete on a null pointer does nothing, so no case
  // needs its own path. Setup is still all zero here, so exitEncParams on it would do nothing.
  if (!VideoList || !AudioList || !Video || !Thumb || !Audio) {
    delete[] VideoList;
    delete[] AudioList;
    delete Video;
    delete Thumb;
    delete Audio;
    return false;
  }
  Video->pThumbDesc = Thumb;
  VideoList[0] = Video;
  AudioList[0] = Audio;
  Setup.ppVideoParam = VideoList;
  Setup.ppAudioParam = AudioList;
  writeDefaults(Setup);
  return true;
}

// Suits sets made by initEncParams: the records of an OwnedEncParams are members, not heap blocks.
// Nulling the lists makes a second call do nothing.
void exitEncParams(PsmuxSetup &Setup) {
  if (Setup.ppVideoParam) {
    if (Setup.ppVideoParam[0]) {
      delete Setup.ppVideoParam[0]->pThumbDesc;
      delete Setup.ppVideoParam[0];
    }
    delete[] Setup.ppVideoParam;
  }
  if (Setup.ppAudioParam) {
    delete Setup.ppAudioParam[0];
    delete[] Setup.ppAudioParam;
  }
  Setup.ppVideoParam = nullptr;
  Setup.ppAudioParam = nullptr;
}

void copyValueWords(const PsmuxSetup &From, PsmuxSetup &To) {
  To.dwMuxType = From.dwMuxType;
  To.dwMuxRate = From.dwMuxRate;
  To.dwVideoCount = From.dwVideoCount;
  To.dwAudioCount = From.dwAudioCount;
  std::memcpy(To.dwReserved, From.dwReserved, sizeof To.dwReserved);
  if (From.ppVideoParam && From.ppVideoParam[0] && To.ppVideoParam && To.ppVideoParam[0]) {
    PsmuxVideoParam &V = *To.ppVideoParam[0];
    // The assignment below overwrites this pointer too. Restoring it keeps two sets from sharing
    // one descriptor, which exitEncParams on one would free under the other.
    PsmuxThumbDesc *Thumb = V.pThumbDesc;
    V = *From.ppVideoParam[0];
    V.pThumbDesc = Thumb;
    if (Thumb && From.ppVideoParam[0]->pThumbDesc)
      *Thumb = *From.ppVideoParam[0]->pThumbDesc;
  }
  if (From.ppAudioParam && From.ppAudioParam[0] && To.ppAudioParam && To.ppAudioParam[0])
    *To.ppAudioParam[0] = *From.ppAudioParam[0];
}

OwnedEncParams::OwnedEncParams() {
  Video.pThumbDesc = &Thumb;
  Setup.ppVideoParam = VideoList;
  Setup.ppAudioParam = AudioList;
  writeDefaults(Setup);
}

} // namespace encmux
