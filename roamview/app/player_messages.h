// The player's registered window messages: every window of the player
// registers the same 21 names at start-up, and the numbers the platform
// gives for them are what the windows (and a second start) exchange.
#pragma once

#include "platform/user/user.h"

namespace roamview {

enum PlayerMessage : int {
  MsgSequenceStateChange,  // server client's completion code to its owner
  MsgSelectChannel,        // operation panel: channel to tune
  MsgFilmrollDoubleClick,
  MsgFilmrollDrag,
  MsgFilmrollScrollEnd,
  MsgFilmrollScrollTrack,
  MsgFilmrollClick,
  MsgPlaySeek,             // film roll: position in seconds
  MsgDeckA,                // operation panel: switch to the TV deck
  MsgTransReserveToServer,
  MsgDeleteServerReserve,
  MsgPropertyModeChange,
  MsgOpenNewReserveMode,
  MsgForcedToKill,
  MsgCapsuleDropped,       // lParam: the local capsule to play
  MsgChatMessage,
  MsgCautionDialog,
  MsgQueryConnectedServer,
  MsgDenyEndSession,
  MsgDenySuspend,
  MsgSessionConnectionChanged,
  PlayerMessageCount,
};

// The registered name of each message, in the order above.
extern const char *const PlayerMessageNames[PlayerMessageCount];

// Registers all of them (again only the first time) and returns the number
// of Message.
void RegisterPlayerMessages();
UINT PlayerMessageId(PlayerMessage Message);

} // namespace roamview
