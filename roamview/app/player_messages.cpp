/*
 * Turns the player's message names into system-wide numbers, registered once and looked up by enum
 * value. Windows gives equal names equal numbers in every process of a session, which lets a
 * second start address the running player.
 */
#include "roamview/app/player_messages.h"

namespace roamview {

// The position is the link to PlayerMessage, so names and enum values must be added or moved
// together.
const char *const PlayerMessageNames[PlayerMessageCount] = {
    "SequenceStateChangePost",
    "Select Ch",
    "double click@filmroll",
    "drag@filmroll",
    "sb end@filmroll",
    "sb track@filmroll",
    "single click@filmroll",
    "play seek",
    "Deck A",
    "TransReserveToServer",
    "DeleteServerReserve",
    "PropertyModeChangeRequest",
    "OpenNewReserveMode",
    "ForcedToKill",
    "VidmoraVideoCapsuleDropped",
    "Chat Message",
    "Caution Dialog",
    "QueryConnectedServer",
    "WmShowMessage(WM_QUERYENDSESSION DENY)",
    "WmShowMessage(WM_SUSPEND DENY)",
    "SessionConnectionChanged",
};

namespace {
UINT Registered[PlayerMessageCount] = {};
} // namespace

void RegisterPlayerMessages() {
  // The first slot doubles as the done mark; while it is 0 the next call registers the names
  // again.
  if (Registered[0])
    return;
  for (int I = 0; I < PlayerMessageCount; ++I)
    Registered[I] = RegisterWindowMessage(PlayerMessageNames[I]);
}

UINT PlayerMessageId(PlayerMessage Message) {
  RegisterPlayerMessages();
  return Registered[Message];
}

} // namespace roamview
