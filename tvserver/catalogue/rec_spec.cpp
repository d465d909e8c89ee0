/*
 * Builds the reply line from the quality tables. recSpecLine decides which of the three qualities
 * get a slot, and recSpecSlot looks each one up, returning the default slot as soon as a lookup
 * fails. Names are string literals, so a slot can be copied freely.
 */
#include "tvserver/catalogue/rec_spec.h"

#include "lookup/qualtab/qualtab.h"
#include "tvserver/catalogue/catalogue_util.h"

namespace tvserver::catalogue {

namespace {

struct SizeName {
  int Width;
  int Height;
  const char *Name;
};

constexpr SizeName SizeNames[] = {
    {720, 480, "D1"}, {720, 576, "D1"}, {352, 480, "HalfD1"}, {352, 576, "HalfD1"}, {352, 240, "SIF"}, {352, 288, "SIF"},
};

// Both dimensions must match exactly; 704 by 480 has no name and leaves its slot at the defaults.
const char *nameOfSize(int Width, int Height) {
  for (const SizeName &S : SizeNames)
    if (S.Width == Width && S.Height == Height)
      return S.Name;
  return nullptr;
}

} // namespace

RecSpecSlot recSpecSlot(int Quality) {
  int Type = QualtabGetMPEGType(Quality);
  if (Type != 1 && Type != 2)
    return {};
  int Height = 0, Width = 0;
  // The height comes first in this call, the reverse of nameOfSize.
  if (QualtabGetImageSize(&Height, &Width, Quality) != 0)
    return {};
  const char *Name = nameOfSize(Width, Height);
  if (!Name)
    return {};
  return {Type, QualtabGetMuxBitrate(Quality), Name};
}

std::string recSpecLine(const RecordingQualities &Q) {
  // A negative answer (no tables) reads as PAL, as any non-zero standard.
  const char *Standard = QualtabGetColorStandard(Q.Standard) != 0 ? "PAL" : "NTSC";
  RecSpecSlot High, StandardSlot, Long;
  // With High and Standard both 3, the high slot stays at its defaults and prints as "H:0:0:xx".
  if (Q.High >= 0 && Q.High != Q.Standard)
    High = recSpecSlot(Q.High);
  if (Q.Standard >= 0)
    StandardSlot = recSpecSlot(Q.Standard);
  if (Q.Long >= 0 && Q.Long != Q.Standard)
    Long = recSpecSlot(Q.Long);
  return formatText("RecSpec %s H:%d:%d:%s S:%d:%d:%s L:%d:%d:%s", Standard, High.MpegType, High.MuxBitrate,
                    High.SizeName, StandardSlot.MpegType, StandardSlot.MuxBitrate, StandardSlot.SizeName,
                    Long.MpegType, Long.MuxBitrate, Long.SizeName);
}

} // namespace tvserver::catalogue
