// The remote's actions on the maker's music jukebox and media player. Both
// are driven by a registered window message whose name and parameters the
// key-map file gives per button label; keys the file leaves out fall back to
// the master volume.
#pragma once

#include "irremote/action_context.h"
#include "irremote/key_map.h"

#include <functional>
#include <memory>
#include <string_view>

namespace irremote {

// The version file beside the jukebox's program holds at least 1.5.
bool melodromVersionTextOk(std::string_view Text);

class MediaActions {
public:
  explicit MediaActions(ActionContext &Context) : Ctx(Context) {}

  std::function<void(RemoteActionKind)> VolumeKey;

  bool MelodromEnabled = false;
  bool OrvoMediaEnabled = false;

  // The jukebox.
  bool melodromInstalledPath();
  bool melodromVersionOk();
  bool melodromRunning() const;
  HWND melodromWindow() const;
  bool melodromMessage();
  void melodromPostMessage(UINT Message, WPARAM WParam, LPARAM LParam, std::string_view Label);
  void melodromClose();
  void melodromLaunch();
  void melodromKeyAction(int Key);
  bool melodromScanArmed() const { return MelodromScanToggle; }

  // The media player.
  bool orvoMediaInstalledPath();
  bool orvoMediaRemoconEnabled() const;
  bool orvoMediaRunning() const;
  HWND orvoMediaWindow() const;
  bool orvoMediaMessage();
  void orvoMediaPostMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  void orvoMediaClose();
  void orvoMediaLaunch();
  void orvoMediaKeyAction(int Key);

  // What the feedback window's set-up decides: a failed version or
  // "Remocon" clears the flag; a later failure leaves it as it was.
  void decideEnabled();

  const std::string &melodromPath() const { return MelodromPath; }
  const std::string &orvoMediaAppName() const { return OrvoMediaAppName; }

private:
  bool registerAppMessage(const char *AppName, UINT &Message);
  // The key-map cell of Key's label for AppName, or the volume fall-back.
  bool keyMapCell(const char *AppName, int Key, int32_t &WParam, int32_t &LParam,
                  std::string &Label);
  void volumeFallBack(int Key);

  ActionContext &Ctx;
  std::unique_ptr<KeyMapList> KeyMaps;
  std::string MelodromPath;
  std::string OrvoMediaPath;
  std::string OrvoMediaAppName;
  UINT MelodromMsg = 0;
  UINT OrvoMediaMsg = 0;
  bool MelodromScanToggle = false;
};

} // namespace irremote
