// The remote's actions on the DVD player: the system's own player (its window
// published under the current user, its mutex "BLDVDMutex") or another
// maker's player found by window class and title. Rewind and fast-forward
// send a press form and a release form, alternated by one scan toggle.
#pragma once

#include "irremote/action_context.h"

#include <functional>

namespace irremote {

class DvdActions {
public:
  explicit DvdActions(ActionContext &Context) : Ctx(Context) {}

  // Volume keys whose DVD action is the master volume.
  std::function<void(RemoteActionKind)> VolumeKey;
  // The modifier-aware keystroke of the viewer actions.
  std::function<void(const RemoteKeyAction &)> Keystroke;

  HWND findPlayer();
  void keyAction(int Key);
  void postMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  void startOrClose();
  void close();
  void launch();
  bool scanArmed() const { return ScanToggle; }

private:
  bool winDvdKeyMap() const;
  void winDvdKeystroke(int Key, const RemoteKeyAction &Action);

  ActionContext &Ctx;
  bool ScanToggle = false;
  DWORD PowerTime = 0;
};

} // namespace irremote
