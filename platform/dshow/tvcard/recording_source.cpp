/*
 * Walks the Windows mixer from the wave input line to its multiplexer control, then reads that
 * control's item texts and item values and pairs them by index. The line query supplies the line
 * ID for the control query, and that one supplies the control ID and item count for the last two,
 * so the order is fixed. A query that fails ends the walk with None.
 */
#include "platform/dshow/tvcard/recording_source.h"

#include "platform/mm/mm.h"

#include <cstring>
#include <vector>

namespace tavisk::tvcard {

// The sound card's recording selector: the multiplexer of its wave input
// line, read through the mixer calls as any program would.
RecordingSource recordingSource() {
  HMIXEROBJ Device = reinterpret_cast<HMIXEROBJ>(0);
  MIXERLINE Line{};
  Line.cbStruct = sizeof Line;
  Line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  if (mixerGetLineInfo(Device, &Line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
    return RecordingSource::None;
  MIXERCONTROL Mux{};
  MIXERLINECONTROLS Controls{};
  Controls.cbStruct = sizeof Controls;
  Controls.dwLineID = Line.dwLineID;
  Controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
  Controls.cControls = 1;
  Controls.cbmxctrl = sizeof Mux;
  Controls.pamxctrl = &Mux;
  if (mixerGetLineControls(Device, &Controls, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
          MMSYSERR_NOERROR ||
      Mux.cMultipleItems == 0)
    return RecordingSource::None;
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> Names(Mux.cMultipleItems);
  std::vector<DWORD> Chosen(Mux.cMultipleItems);
  MIXERCONTROLDETAILS Details{};
  Details.cbStruct = sizeof Details;
  Details.dwControlID = Mux.dwControlID;
  Details.cChannels = 1;
  Details.cMultipleItems = Mux.cMultipleItems;
  Details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
  Details.paDetails = Names.data();
  if (mixerGetControlDetails(Device, &Details, MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT) !=
      MMSYSERR_NOERROR)
    return RecordingSource::None;
  // The structure is used again for the second query; only the element size and the buffer change.
  Details.cbDetails = sizeof(DWORD);
  Details.paDetails = Chosen.data();
  if (mixerGetControlDetails(Device, &Details, MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
      MMSYSERR_NOERROR)
    return RecordingSource::None;
  for (size_t I = 0; I < Chosen.size(); ++I) {
    // For a multiplexer, dwParam2 holds the component type of the item's source line, so the match
    // does not depend on the driver's item names.
    if (Chosen[I] && Names[I].dwParam2 == MIXERLINE_COMPONENTTYPE_SRC_LINE)
      return RecordingSource::LineIn;
  }
  return RecordingSource::Other;
}

} // namespace tavisk::tvcard
