#include "netsrcfilt/page_controls.h"

namespace netsrc {

PageControls::PageControls() {
  Controls[IdLocalRadio].Text = "Local";
  Controls[IdFileButton].Text = "File Name";
  Controls[IdServerRadio].Text = "Server";
  Controls[IdServerSlip].Text = "Slip";
  Controls[IdCapsuleRadio].Text = "Vidmora";
  Controls[IdCapsuleSlip].Text = "Slip";
  Controls[IdLocalGroup].Text = "Local";
  Controls[IdServerName];
  Controls[IdServerTape];
  Controls[IdCapsuleTape];
}

bool PageControls::checked(int Id) const {
  auto It = Controls.find(Id);
  return It != Controls.end() && It->second.Checked;
}

std::string PageControls::text(int Id, size_t Limit) const {
  auto It = Controls.find(Id);
  if (It == Controls.end())
    return {};
  const std::string &Text = It->second.Text;
  if (Text.size() <= Limit)
    return Text;
  size_t Cut = Limit;
  while (Cut > 0 && (uint8_t(Text[Cut]) & 0xC0) == 0x80)
    --Cut;
  return Text.substr(0, Cut);
}

void PageControls::choose(int Radio) {
  for (int Id : {IdLocalRadio, IdServerRadio, IdCapsuleRadio})
    Controls[Id].Checked = Id == Radio;
}

} // namespace netsrc
