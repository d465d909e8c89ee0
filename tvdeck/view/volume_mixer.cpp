// The volume pop-up's calls of the mixer's master line. A missing mixer
// reads as volume 0 and not muted and changes nothing; a failed read of the
// mute state reads as muted.
#include "tvdeck/view/volume_dlg.h"

#include "capgraph/capgraph.h"

namespace tvdeck {

namespace {
constexpr DWORD MasterLine = 0, LineItself = 9999;
} // namespace

int CVolumeDlg::GetVolume() {
  DWORD Volume = 0;
  if (!Mixer || FAILED(Mixer->get_Volume(&Volume, MasterLine, LineItself)))
    return 0;
  return int(Volume);
}

void CVolumeDlg::SetVolume(int Volume) {
  if (Mixer)
    (void)Mixer->put_Volume(DWORD(Volume), MasterLine, LineItself);
}

bool CVolumeDlg::GetMute() {
  if (!Mixer)
    return false;
  DWORD State = 1; // a failed call reads as muted
  (void)Mixer->get_Mute(&State, MasterLine, LineItself);
  return State != 0;
}

void CVolumeDlg::putMute(bool On) {
  if (Mixer)
    (void)Mixer->put_Mute(On ? 1 : 0, MasterLine, LineItself);
}

} // namespace tvdeck
