/*
 * Registers the twenty message names with Windows and keeps the numbers it gives back. The first
 * call of explorerMessages() builds a function-local static whose constructor registers every name
 * and fills the three global numbers in the same pass; later calls only return the stored table.
 * explorerMessageName() reads the names alone and registers nothing.
 */
#include "shelfview/lib/explorer_messages.h"

namespace shelfview {

namespace {

// The names, as every program that talks to the explorer registers them
// (the cut-off ones included).
const char *const MessageNames[ExplorerMessageCount] = {
    "WmSetNewTapeID(set for PreviewWnd)",
    "WmSelectTape(Select new tape",
    "WmDestroyDialog(Modeless Dialog Now destroy)",
    "WmListColumnApply(used to preference)",
    "WmTapeDriveApply(used to preference)",
    "WmStanderdTapeApply(used to preference",
    "WmDiskInfoUpdate(update disk-info area)",
    "WmSelChangeCalView(CalenderView changed Select tape)",
    "WmPlayStream(CalenderView dblclk)",
    "WmUpdateToolTips(CalenderView)",
    "WmUpdateView(changed tapeinfo on property)",
    "WmCcRecognize(Recognized Markvis)",
    "WmYeltReleaseMsg(Exec other Vidmora APP)",
    "WmYeltError(Yelt error)",
    "WmDenySuspend(Using Markvis not suspend",
    "WmRunPreview(Starting Scene preview)",
    "WmResetPassword(Show password dialog)",
    "WmMountCabinet(Mount External Cabinet)",
    "WmShowMessage(WM_QUERYENDSESSION DENY)",
    "WmUpdateViewEx(Update info and view)",
};

} // namespace

// No message has this number: the three below match nothing until the
// messages are registered.
constexpr UINT NotRegistered = 0xFFFFFFFF;

UINT WmSelectTape = NotRegistered;
UINT WmMountCabinet = NotRegistered;
UINT WmShowMessage = NotRegistered;

const UINT *explorerMessages() {
  static const struct Registered {
    UINT Ids[ExplorerMessageCount];
    Registered() {
      for (int I = 0; I < ExplorerMessageCount; ++I)
        Ids[I] = RegisterWindowMessage(MessageNames[I]);
      // These are positions in MessageNames: entry 1 is the select message, 17 the mount message
      // and 18 the show message. A name inserted or moved above them shifts the positions, and
      // these three lines must follow.
      WmSelectTape = Ids[1];
      WmMountCabinet = Ids[17];
      WmShowMessage = Ids[18];
    }
  } Messages;
  return Messages.Ids;
}

const char *explorerMessageName(int Index) {
  return Index >= 0 && Index < ExplorerMessageCount ? MessageNames[Index] : nullptr;
}

} // namespace shelfview
