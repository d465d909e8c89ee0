// The tape lists' database calls, straight to the recordings database.
#include "tvdeck/tapelib/tape_library.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

// Passes arguments and result through unchanged, as the other methods here do. CTapeLibrary reads
// a result of 0 as success and an ID of 0 as the end of a group.
DWORD KavoTapeLibraryDb::firstTapelib(HWND W, DWORD *ID) { return KavoFirstTapelib(W, ID); }
DWORD KavoTapeLibraryDb::nextTapelib(HWND W, DWORD *ID, DWORD Current) { return KavoNextTapelib(W, ID, Current); }
DWORD KavoTapeLibraryDb::firstExtTapelib(HWND W, DWORD *ID) { return KavoFirstExtTapelib(W, ID); }
DWORD KavoTapeLibraryDb::nextExtTapelib(HWND W, DWORD *ID, DWORD Current) { return KavoNextExtTapelib(W, ID, Current); }
// Server comes last here and in the next call, after Current; CTapeLibrary passes 0 for it in
// both.
DWORD KavoTapeLibraryDb::firstNetworkTapelib(HWND W, DWORD *ID, DWORD Server) {
  return KavoFirstNetworkTapelib(W, ID, Server);
}
DWORD KavoTapeLibraryDb::nextNetworkTapelib(HWND W, DWORD *ID, DWORD Current, DWORD Server) {
  return KavoNextNetworkTapelib(W, ID, Current, Server);
}
// The caller hands the record back through freeTapelib, and must copy the name out before that.
DWORD KavoTapeLibraryDb::getTapelibInfo(HWND W, DWORD ID, TapelibInfo **Info) {
  return KavoGetTapelibInfo(W, ID, Info);
}
DWORD KavoTapeLibraryDb::freeTapelib(HWND W, TapelibInfo *Info) { return KavoFreeTapelib(W, Info); }
DWORD KavoTapeLibraryDb::firstTape(HWND W, DWORD *ID, DWORD Cabinet) { return KavoFirstTape(W, ID, Cabinet); }
DWORD KavoTapeLibraryDb::nextTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) {
  return KavoNextTape(W, ID, Current, Cabinet);
}
DWORD KavoTapeLibraryDb::firstExtTape(HWND W, DWORD *ID, DWORD Cabinet) { return KavoFirstExtTape(W, ID, Cabinet); }
DWORD KavoTapeLibraryDb::nextExtTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) {
  return KavoNextExtTape(W, ID, Current, Cabinet);
}
// Cabinet, Server and Mask are all DWORD, so swapped arguments would still compile. The next call
// puts Current ahead of them.
DWORD KavoTapeLibraryDb::firstNetworkTape(HWND W, DWORD *ID, DWORD Cabinet, DWORD Server, DWORD Mask) {
  return KavoFirstNetworkTape(W, ID, Cabinet, Server, Mask);
}
DWORD KavoTapeLibraryDb::nextNetworkTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet, DWORD Server, DWORD Mask) {
  return KavoNextNetworkTape(W, ID, Current, Cabinet, Server, Mask);
}
// Records from here go back through freeTape; closeTape is for those from openTape.
DWORD KavoTapeLibraryDb::getTapeInfoLight(HWND W, DWORD ID, TapeInfo **Info) {
  return KavoGetTapeInfoLight(W, ID, Info);
}
DWORD KavoTapeLibraryDb::freeTape(HWND W, TapeInfo *Info) { return KavoFreeTape(W, Info); }
// The server number is 16 bits wide, unlike the DWORD IDs. CTapeLibrary takes 0 to mean that no
// server holds the cabinet.
DWORD KavoTapeLibraryDb::serverOfTapelib(HWND W, uint16_t *Server, DWORD Cabinet) {
  return KavoGetServerIDFromTapelibID(W, Server, Cabinet);
}
// No window is passed, and the result goes into a single char, not a string. GetCabinetKind reads
// a zero char as a local folder.
DWORD KavoTapeLibraryDb::tapelibDrive(DWORD Cabinet, char *Letter) { return KavoTapelibIDToDriveName(Cabinet, Letter); }
DWORD KavoTapeLibraryDb::serverOfTape(HWND W, uint16_t *Server, DWORD Tape) {
  return KavoGetServerIDFromTapeID(W, Server, Tape);
}
DWORD KavoTapeLibraryDb::tapeDrive(DWORD Tape, char *Letter) { return KavoTapeIDToDriveName(Tape, Letter); }
// The record pointer comes before the ID. Each successful open needs a closeTape, which
// IsTapeReachable does at once.
DWORD KavoTapeLibraryDb::openTape(HWND W, TapeInfo **Tape, DWORD ID, DWORD Mode) {
  return KavoOpenTape(W, Tape, ID, Mode);
}
DWORD KavoTapeLibraryDb::closeTape(HWND W, TapeInfo *Tape) { return KavoCloseTape(W, Tape); }
DWORD KavoTapeLibraryDb::deleteTape(HWND W, DWORD ID, DWORD Force) { return KavoDeleteTape(W, ID, Force); }

} // namespace tvdeck
