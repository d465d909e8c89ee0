/*
 * Plain functions with psmux's signatures that work on the one FakePsmux made current by
 * binding(). The put functions note what they were given and mark output as pending, and the next
 * GetMuxData hands it out.
 */
#include "fake_psmux.h"

namespace encmux::test {

// Valid only after binding() has run. The latest fake bound takes every call, whatever handle is
// passed.
static FakePsmux &F() { return *FakePsmux::current(); }

static DWORD init(PsmuxEncoder **Handle) {
  F().Calls.push_back("Init");
  *Handle = reinterpret_cast<PsmuxEncoder *>(&F());
  return 0;
}
static DWORD setup(PsmuxSetup *, PsmuxEncoder *) {
  F().Calls.push_back("Setup");
  return F().FailSetup;
}
static DWORD systemHeader(PsmuxMuxData *Out, PsmuxEncoder *) {
  F().Calls.push_back("GetSystemHeader");
  Out->pbData = F().Header.data();
  Out->dwLength = DWORD(F().Header.size());
  return 0;
}
static DWORD putVideo(const PsmuxVideoData *D, PsmuxEncoder *) {
  F().Pictures.push_back({D->dwFrameNumber, D->dwCopiesAfter, D->dwLast, D->dwLevel});
  F().Pending = true;
  if (D->dwLast)
    F().VideoEnded = true;
  return 0;
}
static DWORD putAudio(const PsmuxAudioData *D, PsmuxEncoder *) {
  // An empty block may come without samples, so the first one is read only when the count is not
  // zero.
  F().Blocks.push_back({D->dwSampleCount, D->dwLast, D->dwSampleCount ? D->pSamples[0] : int16_t(0)});
  F().Pending = true;
  if (D->dwLast)
    F().AudioEnded = true;
  return 0;
}
static DWORD muxData(PsmuxMuxData *Out, PsmuxEncoder *) {
  *Out = {};
  if (F().Pending) {
    Out->pbData = F().Pass.data();
    Out->dwLength = DWORD(F().Pass.size());
    F().Pending = false;
  }
  // The end is told only by a pass without bytes: after both last flags, the first call gives the
  // 100 pending bytes with status 1, the second gives none with status 2.
  Out->dwStatus = F().VideoEnded && F().AudioEnded && !Out->dwLength ? 2 : 1;
  return 0;
}
static DWORD lastMuxData(PsmuxMuxData *Out, PsmuxEncoder *) {
  F().Calls.push_back("GetLastMuxData");
  Out->pbData = F().EndCode.data();
  Out->dwLength = DWORD(F().EndCode.size());
  return 0;
}
static DWORD flush(PsmuxEncoder *) { return 0; }
static void exitEncoder(PsmuxEncoder **Handle) {
  F().Calls.push_back("Exit");
  ++F().Exits;
  *Handle = nullptr;
}
static DWORD info(PsmuxInfo *Info, PsmuxEncoder *) {
  Info->dwThumbnailCount = 0;
  Info->ppThumbnails = nullptr;
  // Does not depend on a new picture: once one has been put, each call offers the thumbnail.
  if (F().ThumbnailEveryPass && !F().Pictures.empty()) {
    F().ThumbnailSlots[0] = F().Thumbnail.data();
    Info->ppThumbnails = F().ThumbnailSlots;
    Info->dwThumbnailCount = 1;
  }
  return 0;
}

PsmuxBinding FakePsmux::binding() {
  current() = this;
  PsmuxBinding B;
  B.Init = init;
  B.Setup = setup;
  B.GetSystemHeader = systemHeader;
  B.PutVideoData = putVideo;
  B.PutAudioData = putAudio;
  B.GetMuxData = muxData;
  B.GetLastMuxData = lastMuxData;
  B.FlusMuxData = flush;
  B.Exit = exitEncoder;
  B.GetInfo = info;
  return B;
}

} // namespace encmux::test
