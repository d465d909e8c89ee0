// The targets as the key dispatcher reaches them: the viewer, the DVD player,
// the jukebox, the media player and the master volume behind one interface.
#pragma once

#include "irremote/dispatcher.h"
#include "irremote/dvd_actions.h"
#include "irremote/master_volume.h"
#include "irremote/media_actions.h"
#include "irremote/padmote_actions.h"
#include "irremote/viewer_actions.h"

#include <functional>

namespace irremote {

// Puts the concrete action classes behind the DispatchTargets interface. Each override passes on
// to one member or callback, so no routing decision is made here and the dispatcher can run
// against other implementations.
class TargetActions : public DispatchTargets {
public:
  explicit TargetActions(ActionContext &Context);

  // Viewer must stay declared before Padmote, whose constructor receives a reference to it:
  // members are built in declaration order, whatever the initializer list says.
  ViewerActions Viewer;
  DvdActions Dvd;
  MediaActions Media;
  MasterVolume Volume;
  PadmoteActions Padmote;
  // The remote-mouse settings sheet, set by the main window.
  std::function<bool()> PadmoteSheetOpen = [] { return false; };
  // Has no default, unlike the callbacks on either side, so padmoteSheetKey tests it first;
  // calling an empty std::function throws.
  std::function<void(uint16_t, int)> PadmoteSheetKey;
  // May be replaced but not emptied, since countryCode() calls it without a test.
  std::function<int()> CountryCode = [] { return 0; };

  // Asked anew on each call; this class keeps no running state of its own.
  bool viewerRunning() override { return Viewer.viewerWindow() != nullptr; }
  bool dvdPlayerFound() override { return Dvd.findPlayer() != nullptr; }
  bool melodromRunning() override { return Media.melodromRunning(); }
  bool orvoMediaRunning() override { return Media.orvoMediaRunning(); }
  int countryCode() override { return CountryCode(); }
  void viewerKeyAction(int Key) override { Viewer.keyAction(Key); }
  void dvdKeyAction(int Key) override { Dvd.keyAction(Key); }
  void melodromKeyAction(int Key) override { Media.melodromKeyAction(Key); }
  void orvoMediaKeyAction(int Key) override { Media.orvoMediaKeyAction(Key); }
  void zqrLaunch() override { Viewer.launch(); }
  void dvdLaunch() override { Dvd.launch(); }
  void melodromLaunch() override { Media.melodromLaunch(); }
  void orvoMediaLaunch() override { Media.orvoMediaLaunch(); }
  void zqrExit() override { Viewer.exit(); }
  void dvdClose() override { Dvd.close(); }
  void melodromClose() override { Media.melodromClose(); }
  void orvoMediaClose() override { Media.orvoMediaClose(); }
  void volumeUp() override { Volume.volumeUp(); }
  void volumeDown() override { Volume.volumeDown(); }
  void muteToggle() override { Volume.muteToggle(); }
  bool padmoteSheetOpen() override { return PadmoteSheetOpen(); }
  void padmoteSheetKey(uint16_t Category, int Key) override {
    if (PadmoteSheetKey)
      PadmoteSheetKey(Category, Key);
  }
  void padmoteVideoKey(uint16_t Category, int Key) override { Padmote.videoKey(Category, Key); }

private:
  // Common end of the volume callbacks of Dvd and Media; a kind other than up, down or mute is
  // ignored.
  void volumeKey(RemoteActionKind Kind);
};

} // namespace irremote
