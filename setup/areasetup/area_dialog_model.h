// The area dialog's state and rules, for the two regions whose channel
// plans are fixed: region 1 chooses how the signal arrives (antenna, cable
// with its frequency plan, or a set-top box on a channel or an input);
// region 81 chooses the prefecture and area, whose stations make the table.
// The dialog shows this state and passes each control notification on as a
// call; OK writes the channel table from what the dialog shows.
#pragma once

#include "setup/common/append_channels.h"
#include "setup/common/channel_table_writer.h"
#include "setup/common/station_table.h"

#include <string>
#include <vector>

namespace areasetup {

// Control identifiers of the dialog.
enum AreaDialogControl : int {
  IdcPrefecture = 4103,
  IdcArea = 4104,
  IdcPrefectureLabel = 4105,
  IdcAreaLabel = 4106,
  IdcCable = 4107,
  IdcAntenna = 4108,
  IdcCablePlan = 4109,
  IdcSetTopBox = 4110,
  IdcSetTopBoxSource = 4111,
};

// A combo box: its entries, the selected one (-1 none) and whether it is enabled.
struct ComboState {
  std::vector<std::string> Items;
  int Selected = -1;
  bool Enabled = true;

  std::string selectedText() const { return Selected >= 0 && size_t(Selected) < Items.size() ? Items[Selected] : ""; }
};

class AreaDialogModel {
public:
  // Reads what is stored for Region (1 or 81). Inputs are the external
  // inputs the set-top-box list offers; Stations the station table (region
  // 81, null when it could not be read).
  AreaDialogModel(int Region, bool FirstSetup, std::vector<areatables::InputSource> Inputs,
                  const areatables::StationList *Stations);

  // ---- What the dialog shows --------------------------------------------------
  int region() const { return Region; }
  // The radio button that is checked (IdcCable, IdcAntenna, IdcSetTopBox).
  int checkedKind() const;
  const ComboState &cablePlan() const { return Plan; }
  const ComboState &setTopBoxSource() const { return Source; }
  const ComboState &prefectures() const { return Prefectures; }
  const ComboState &areas() const { return Areas; }
  bool cancelEnabled() const { return !FirstSetup; }
  // A notice that set-up is being run again, when it is not the first.
  bool showsNotice() const { return !FirstSetup; }
  // OK is refused while region 81 has no area to write.
  bool okEnabled() const;

  // ---- Notifications ------------------------------------------------------------
  void clickKind(int Control);
  void selectCablePlan(int Index) { select(Plan, Index); }
  void selectSetTopBoxSource(int Index) { select(Source, Index); }
  void selectPrefecture(int Index);
  void selectArea(int Index) { select(Areas, Index); }

  // Writes the channel table for what is shown, then what goes with it
  // ("Pref" and "Area", or the cable plan). False when nothing was written.
  bool ok(const std::string &TablePath, std::string_view Comment);

private:
  static void select(ComboState &Box, int Index);
  void initRegionOne();
  void initRegionEightyOne();
  void fillAreas(size_t Prefecture);

  int Region;
  bool FirstSetup;
  std::vector<areatables::InputSource> Inputs;
  const areatables::StationList *Stations;
  areatables::UsBroadcastKind Kind = areatables::UsBroadcastKind::Cable;
  areatables::AppendChannels Extra;
  ComboState Plan;
  ComboState Source;
  ComboState Prefectures;
  ComboState Areas;
};

// The prefecture or area used when none is stored: Tokyo.
inline constexpr const char *DefaultPrefecture = "東京";

} // namespace areasetup
