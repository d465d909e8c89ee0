// The display's calls of the sound card's mixer: the master line's mute
// state and volume. A missing mixer or a failed call reads as not muted and
// volume 0, and leaves the stored volume as it was.
#include "tvdeck/view/osd_wnd.h"

#include "capgraph/capgraph.h"

namespace tvdeck {

namespace {
// The mixer's master line: line type 0, the line itself as the source.
constexpr DWORD MasterLine = 0, LineItself = 9999;
} // namespace

bool COsdWnd::IsMute() {
  DWORD State = 0;
  if (!Mixer_ || FAILED(Mixer_->get_Mute(&State, MasterLine, LineItself)))
    return false;
  return State != 0;
}

void COsdWnd::Mute() {
  if (!Mixer_)
    return;
  (void)Mixer_->put_Mute(IsMute() ? 0 : 1, MasterLine, LineItself);
}

int COsdWnd::MixerVolRead() {
  DWORD Volume = 0;
  if (!Mixer_ || FAILED(Mixer_->get_Volume(&Volume, MasterLine, LineItself)))
    return 0;
  Facts.Volume = int(Volume);
  return Facts.Volume;
}

} // namespace tvdeck
