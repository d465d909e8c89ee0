// Stand-ins for the transfer verbs until they are built.
#include "tvserver/verbs.h"

namespace tvserver {
// These empty bodies ignore their arguments and send no reply. Several, such as verbReadOpenTape,
// have the same signatures as definitions in transfer_verbs.cpp, so a program can link only one of
// the two files; linking both would define those functions twice.
void verbReadOpenTape(Connection &, const char *) {}
void verbWriteOpenTape(Connection &, const char *) {}
void verbCloseTape(Connection &, const char *) {}
void verbWriteCloseTape(Connection &, const char *) {}
void verbReadSSG(Connection &, const char *) {}
void verbReadHeadTailSSG(Connection &, const char *) {}
void verbSeekSSG(Connection &, const char *) {}
void verbReadSSX(Connection &, const char *) {}
void verbSeekSSX(Connection &, const char *) {}
void verbPauseSSG(Connection &, const char *) {}
void verbResumeSSG(Connection &, const char *) {}
void verbGetMovieSize(Connection &, const char *) {}
void verbGetIndexSize(Connection &, const char *) {}
void verbCGetNumIndex(Connection &, const char *) {}
void verbCSetThumbnailPalette(Connection &, const char *) {}
void verbCGetIndex(Connection &, const char *) {}
void verbCGetNearlyIndex(Connection &, const char *) {}
} // namespace tvserver
