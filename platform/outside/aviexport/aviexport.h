// aviexport: the AVI export library the explorer drives with five calls.
// It takes an MPEG program stream block by block, decodes its first video
// stream with the suite's MPEG video decoder into planar 4:2:0 pictures of
// half width and height (352 x 240 or 352 x 288 from a 720-wide source)
// and its first MPEG audio stream with the suite's Layer I/II decoder into
// 16-bit PCM, and writes them uncompressed as AVI files named by a pattern
// ("C:\out\news%03d.avi" gives news000.avi, news001.avi, ...).
//
// A new file starts each 2,097,152,000 / 3,792 milliseconds of pictures:
// the explorer estimates 3,792 bytes per millisecond and expects one file
// per 2,097,152,000 estimated bytes, so a stream no longer than the
// capsule's length never makes more files than it counts. Each file is an
// OpenDML AVI whose RIFF lists stay below 1 GiB.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

struct AviExportState;

extern "C" {
// A new object, or null.
TAVISK_EXPORT AviExportState *CaviexportCreateInstance();
// 0 when ready to take blocks of at most BlockSize bytes.
TAVISK_EXPORT int32_t CaviexportInit(AviExportState *Object, uint32_t BlockSize, const char *Pattern);
// 0 when the block was taken; any other value: the stream cannot be
// converted (an output file cannot be written, a picture size it cannot
// hold, a block over the size given to Init).
TAVISK_EXPORT int32_t CaviexportPutStream(AviExportState *Object, const uint8_t *Data, uint32_t Length);
// Decodes what is left and completes the files.
TAVISK_EXPORT int32_t CaviexportExit(AviExportState *Object);
TAVISK_EXPORT void CaviexportDeleteInstance(AviExportState *Object);
// Tests: RIFF lists of at most RiffBytes and a new file each
// MillisecondsPerFile (0 keeps a value).
TAVISK_EXPORT void CaviexportSetLimits(AviExportState *Object, uint64_t RiffBytes, uint64_t MillisecondsPerFile);
}

// The five calls as the explorer names them.
class Caviexport {
public:
  static Caviexport *CreateInstance() {
    AviExportState *S = CaviexportCreateInstance();
    return S ? new Caviexport(S) : nullptr;
  }
  static void DeleteInstance(Caviexport *Object) { delete Object; }
  int32_t Init(uint32_t BlockSize, const char *Pattern) { return CaviexportInit(State, BlockSize, Pattern); }
  int32_t PutStream(const uint8_t *Data, uint32_t Length) { return CaviexportPutStream(State, Data, Length); }
  int32_t Exit() { return CaviexportExit(State); }
  void SetLimits(uint64_t RiffBytes, uint64_t MillisecondsPerFile) {
    CaviexportSetLimits(State, RiffBytes, MillisecondsPerFile);
  }

private:
  explicit Caviexport(AviExportState *S) : State(S) {}
  ~Caviexport() { CaviexportDeleteInstance(State); }
  Caviexport(const Caviexport &) = delete;
  Caviexport &operator=(const Caviexport &) = delete;
  AviExportState *State;
};
