// The verbs of the server line protocol.
//
// A verb is offered the request line when its name (exact bytes, case
// sensitive) is a prefix of the line; the dispatcher does the matching and
// the "Help" usage lines from the table, so a handler receives only the
// bytes after the name (the separating blank included) and always counts as
// having handled the line, whatever it answered. The dispatcher sends the
// closing "." afterwards.
#pragma once

#include "tvserver/connection.h"

#include <span>

namespace tvserver {

using VerbHandler = void (*)(Connection &C, const char *Args);

struct Verb {
  const char *Name;
  const char *Usage; // printf format with %s for the name
  VerbHandler Handler;
};

// Every verb in the order in which lines are offered to them; a longer name
// stands before a shorter one that is its prefix.
std::span<const Verb> verbTable();

// Tape data transfer (transfer/).
void verbReadOpenTape(Connection &C, const char *Args);
void verbWriteOpenTape(Connection &C, const char *Args);
void verbCloseTape(Connection &C, const char *Args);
void verbWriteCloseTape(Connection &C, const char *Args);
void verbReadSSG(Connection &C, const char *Args);
void verbReadHeadTailSSG(Connection &C, const char *Args);
void verbSeekSSG(Connection &C, const char *Args);
void verbReadSSX(Connection &C, const char *Args);
void verbSeekSSX(Connection &C, const char *Args);
void verbPauseSSG(Connection &C, const char *Args);
void verbResumeSSG(Connection &C, const char *Args);
void verbGetMovieSize(Connection &C, const char *Args);
void verbGetIndexSize(Connection &C, const char *Args);
// Capsule index service (transfer/).
void verbCGetNumIndex(Connection &C, const char *Args);
void verbCSetThumbnailPalette(Connection &C, const char *Args);
void verbCGetIndex(Connection &C, const char *Args);
void verbCGetNearlyIndex(Connection &C, const char *Args);

// Tapes and cabinets (catalogue/).
void verbCreateTape2(Connection &C, const char *Args);
void verbCreateTape(Connection &C, const char *Args);
void verbSetChannelCaption(Connection &C, const char *Args);
void verbSetRecordDate(Connection &C, const char *Args);
void verbDeleteTape(Connection &C, const char *Args);
void verbFirstTape(Connection &C, const char *Args);
void verbNextTape(Connection &C, const char *Args);
void verbFirstLib(Connection &C, const char *Args);
void verbNextLib(Connection &C, const char *Args);
void verbGetLibList(Connection &C, const char *Args);
void verbGetTapeList2(Connection &C, const char *Args);
void verbGetTapeList(Connection &C, const char *Args);
void verbGetTapeInfo(Connection &C, const char *Args);
void verbGetLibInfo(Connection &C, const char *Args);
void verbGetMemo(Connection &C, const char *Args);
void verbSetTapeName(Connection &C, const char *Args);
void verbSetMemo(Connection &C, const char *Args);
void verbGetMediaInfo(Connection &C, const char *Args);
void verbSetExpireDate(Connection &C, const char *Args);
void verbSetSaftyTab(Connection &C, const char *Args);
void verbGetCTapeList(Connection &C, const char *Args);
// Reservations and channels (catalogue/).
void verbCreateReserve2(Connection &C, const char *Args);
void verbCreateReserve(Connection &C, const char *Args);
void verbGetReserveList(Connection &C, const char *Args);
void verbGetCReserveList(Connection &C, const char *Args);
void verbGetChannel(Connection &C, const char *Args);
// The server itself (catalogue/).
void verbGetNimbelVersion(Connection &C, const char *Args);
void verbChatActive(Connection &C, const char *Args);
void verbChat(Connection &C, const char *Args);
void verbGetNimbelInstaller(Connection &C, const char *Args);
void verbGetFunction(Connection &C, const char *Args);
void verbGetServerDate(Connection &C, const char *Args);
void verbQueryInput(Connection &C, const char *Args);
void verbQueryRecSpec(Connection &C, const char *Args);
void verbSelectInput(Connection &C, const char *Args);
void verbGetInputCaption(Connection &C, const char *Args);
void verbGetCFunction(Connection &C, const char *Args);

} // namespace tvserver
