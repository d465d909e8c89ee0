/*
 * Joins the action classes: volume keys from Dvd and Media come back through callbacks to the
 * shared Volume, and Dvd's keystrokes go out through Viewer. The callbacks capture this, so the
 * object has to outlive their use.
 */
#include "irremote/target_actions.h"

namespace irremote {

TargetActions::TargetActions(ActionContext &Context)
    : Viewer(Context), Dvd(Context), Media(Context), Padmote(Context, Viewer) {
  Dvd.VolumeKey = [this](RemoteActionKind K) { volumeKey(K); };
  Dvd.Keystroke = [this](const RemoteKeyAction &A) {
    Viewer.sendKeystroke(A.alt != 0, A.ctrl != 0, A.shift != 0, A.virtualKey);
  };
  Media.VolumeKey = [this](RemoteActionKind K) { volumeKey(K); };
}

void TargetActions::volumeKey(RemoteActionKind Kind) {
  switch (Kind) {
  case RemoteActionKind::VolumeUp: Volume.volumeUp(); break;
  case RemoteActionKind::VolumeDown: Volume.volumeDown(); break;
  case RemoteActionKind::MuteToggle: Volume.muteToggle(); break;
  default: break;
  }
}

} // namespace irremote
