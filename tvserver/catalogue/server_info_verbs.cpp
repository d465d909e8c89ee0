// Verbs about the server itself rather than its recordings: feature masks,
// recording specifications, inputs, clock and the player version.
#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/rec_spec.h"
#include "tvserver/verbs.h"

namespace tvserver {

using namespace catalogue;

namespace {

// Features a client may use (bits 0-4, 6, 7, 9 and 11). Clients test single
// bits; the values never vary.
constexpr int ServerFunctions = 0xADF;
constexpr int ServerCFunctions = 4;

} // namespace

void verbGetFunction(Connection &C, const char *) { sendFormat(C, "Function: %d", ServerFunctions); }

void verbGetCFunction(Connection &C, const char *) { sendFormat(C, "CFunction: %d", ServerCFunctions); }

void verbQueryRecSpec(Connection &C, const char *) { C.sendLine(recSpecLine(recordingQualities())); }

// The server offers no input switching: one input, and nothing to select
// or name.
void verbQueryInput(Connection &C, const char *) { C.sendLine("Input:0"); }
void verbSelectInput(Connection &, const char *) {}
void verbGetInputCaption(Connection &, const char *) {}

void verbGetServerDate(Connection &C, const char *) {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  sendFormat(C, "date:%04d/%02d/%02d %02d:%02d:%02d", Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute,
             Now.wSecond);
}

// The client's own version, when it sends one, changes nothing.
void verbGetNimbelVersion(Connection &C, const char *) { C.sendLine("NimbelVersion:" + playerVersionText()); }

// Chat text is accepted and dropped; it is never relayed.
void verbChat(Connection &, const char *) {}

} // namespace tvserver
