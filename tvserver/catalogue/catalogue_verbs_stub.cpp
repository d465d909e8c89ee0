// Stand-ins for the catalogue, reservation and information verbs until they
// are built.
#include "tvserver/verbs.h"

namespace tvserver {
// Each body here is empty: the arguments are not parsed, the connection is not touched and no
// reply line is sent, so a client waiting for an answer gets none from the call. The parameters
// are unnamed because nothing reads them.
void verbCreateTape2(Connection &, const char *) {}
void verbCreateTape(Connection &, const char *) {}
void verbSetChannelCaption(Connection &, const char *) {}
void verbSetRecordDate(Connection &, const char *) {}
void verbDeleteTape(Connection &, const char *) {}
void verbFirstTape(Connection &, const char *) {}
void verbNextTape(Connection &, const char *) {}
void verbFirstLib(Connection &, const char *) {}
void verbNextLib(Connection &, const char *) {}
void verbGetLibList(Connection &, const char *) {}
void verbGetTapeList2(Connection &, const char *) {}
void verbGetTapeList(Connection &, const char *) {}
void verbGetTapeInfo(Connection &, const char *) {}
void verbGetLibInfo(Connection &, const char *) {}
void verbGetMemo(Connection &, const char *) {}
void verbSetTapeName(Connection &, const char *) {}
void verbSetMemo(Connection &, const char *) {}
void verbGetMediaInfo(Connection &, const char *) {}
void verbSetExpireDate(Connection &, const char *) {}
void verbSetSaftyTab(Connection &, const char *) {}
void verbGetCTapeList(Connection &, const char *) {}
// This verb, the three after it and verbGetChannel also have full definitions in
// reserve_verbs.cpp. A program may contain only one definition of each, so the two sources cannot
// be linked together as they stand.
void verbCreateReserve2(Connection &, const char *) {}
void verbCreateReserve(Connection &, const char *) {}
void verbGetReserveList(Connection &, const char *) {}
void verbGetCReserveList(Connection &, const char *) {}
void verbGetChannel(Connection &, const char *) {}
void verbGetNimbelVersion(Connection &, const char *) {}
// chat_active_verb.cpp defines this function too, so the same rule of one definition holds.
void verbChatActive(Connection &, const char *) {}
void verbChat(Connection &, const char *) {}
// Also defined in installer_sender.cpp; a build that takes that source must leave this line out.
void verbGetNimbelInstaller(Connection &, const char *) {}
void verbGetFunction(Connection &, const char *) {}
void verbGetServerDate(Connection &, const char *) {}
void verbQueryInput(Connection &, const char *) {}
void verbQueryRecSpec(Connection &, const char *) {}
void verbSelectInput(Connection &, const char *) {}
void verbGetInputCaption(Connection &, const char *) {}
void verbGetCFunction(Connection &, const char *) {}
} // namespace tvserver
