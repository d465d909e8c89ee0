/*
 * Parses a reservation request in one sscanf pass, then checks that the dates fit their fields and
 * cuts out the caption. On failure *R may already be partly filled, so callers must not use it.
 */
#include "tvserver/catalogue/reserve_request.h"

#include "tvserver/catalogue/catalogue_util.h"

#include <cstdio>

namespace tvserver::catalogue {

static constexpr size_t MaxCaptionArgument = 256;

bool parseReserveRequest(const char *Args, bool WithRepeat, ReserveRequest *R) {
  int *S = R->Start, *E = R->End;
  int CaptionAt = -1, Count;
  if (WithRepeat)
    Count = std::sscanf(Args, "%d S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d RP=%d CH=%d,%n", &R->TapeID, &S[0],
                        &S[1], &S[2], &S[3], &S[4], &S[5], &E[0], &E[1], &E[2], &E[3], &E[4], &E[5], &R->Repeat,
                        &R->Channel, &CaptionAt);
  else
    Count = std::sscanf(Args, "%d S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d CH=%d,%n", &R->TapeID, &S[0], &S[1],
                        &S[2], &S[3], &S[4], &S[5], &E[0], &E[1], &E[2], &E[3], &E[4], &E[5], &R->Channel,
                        &CaptionAt);
  // %n is not counted: the tape ID, twelve date values and the channel make 14, and the repeat
  // value makes 15.
  if (Count != (WithRepeat ? 15 : 14))
    return false;
  if (!dateFieldsFit(S[0], S[1], S[2], S[3], S[4], S[5]) || !dateFieldsFit(E[0], E[1], E[2], E[3], E[4], E[5]))
    return false;
  // CaptionAt is still -1 when no comma follows the channel, which textArgument reports as no
  // caption.
  R->HasCaption = textArgument(Args, CaptionAt, MaxCaptionArgument, &R->Caption);
  return true;
}

} // namespace tvserver::catalogue
