/*
 * Holds the area dialog's state and rules without touching a window. The constructor fills the
 * lists of one region from the stored settings, the click and select methods change kind,
 * selection and enabling, and ok() writes the channel table from what is selected. Region 81 works
 * on the station list, any other on the broadcast kind, cable plan and input sources. Stations is
 * only borrowed and may be null.
 */
#include "setup/areasetup/area_dialog_model.h"

#include "setup/common/area_keys.h"
#include "setup/common/area_settings.h"
#include "setup/common/reg_values.h"

#include <algorithm>

namespace areasetup {

using areatables::UsBroadcastKind;

namespace {

constexpr DWORD AreaValueBytes = 260;

// The plans as the list shows them, in the order of their stored numbers.
const char *const PlanNames[] = {"STD", "HRC", "IRC"};

// The stored number of a plan's text; the list shows only the three, and
// a list without a selection means the standard plan.
uint16_t planNumberOf(const std::string &Text) {
  if (Text == "HRC")
    return 1;
  if (Text == "IRC")
    return 2;
  return 0;
}

std::string storedAreaValue(const char *Name) {
  std::optional<std::string> V = areatables::readRegString(areatables::AreaSetupKey, Name, AreaValueBytes);
  // A missing or empty value gives DefaultPrefecture, for an area too; a name not in its list
  // leaves the first entry selected.
  return V && !V->empty() ? *V : DefaultPrefecture;
}

// The list entry to preselect for Text: the entry equal to it, else the
// first that begins with it (as a combo box searches), else the first.
int preselect(const std::vector<std::string> &Items, const std::string &Text) {
  // The exact search goes first: with "Video 12" before "Video 1", the text "Video 1" gives 1,
  // where a prefix search alone gives 0. An empty text is a prefix of everything and gives the
  // first entry.
  auto Exact = std::find(Items.begin(), Items.end(), Text);
  if (Exact != Items.end())
    return int(Exact - Items.begin());
  for (size_t I = 0; I < Items.size(); ++I) {
    if (Items[I].compare(0, Text.size(), Text) == 0)
      return int(I);
  }
  return Items.empty() ? -1 : 0;
}

} // namespace

AreaDialogModel::AreaDialogModel(int Region, bool FirstSetup, std::vector<areatables::InputSource> Inputs,
                                 const areatables::StationList *Stations)
    : Region(Region), FirstSetup(FirstSetup), Inputs(std::move(Inputs)), Stations(Stations) {
  if (Region == 81)
    initRegionEightyOne();
  else
    initRegionOne();
}

void AreaDialogModel::select(ComboState &Box, int Index) {
  // An index of -1 means no selection; one outside the list leaves the selection as it was.
  if (Index >= -1 && Index < int(Box.Items.size()))
    Box.Selected = Index;
}

void AreaDialogModel::initRegionOne() {
  std::string Type;
  uint16_t Channel = 0;
  uint16_t Input = 0;
  areatables::ReadFixedChannel(Type, Channel, Input);
  std::string Preselected = areatables::setTopBoxChannelText(3);
  // Nothing stored, or a type the suite never writes, shows as cable.
  if (Type == "antenna") {
    Kind = UsBroadcastKind::Antenna;
  } else if (Type == "stb") {
    Kind = UsBroadcastKind::SetTopBox;
    Preselected = areatables::setTopBoxChannelText(Channel);
    if (Input != 0) {
      // A stored input replaces the channel. If no source has that number the text stays empty,
      // and preselect then takes the first entry, channel 2.
      Preselected.clear();
      for (const areatables::InputSource &I : Inputs) {
        if (I.Input == Input)
          Preselected = I.Caption;
      }
    }
  } else {
    Kind = UsBroadcastKind::Cable;
  }
  // Clicks the kind just read, so the plan and source lists are enabled by the same rule as later.
  clickKind(checkedKind());

  Plan.Items.assign(std::begin(PlanNames), std::end(PlanNames));
  uint16_t StoredPlan = 0;
  areatables::ReadCatvPlan(StoredPlan);
  // The list shows 0, 1 and 2; a stored 3 or more leaves nothing selected.
  Plan.Selected = StoredPlan < Plan.Items.size() ? int(StoredPlan) : -1;

  for (int C = 2; C <= 6; ++C)
    Source.Items.push_back(areatables::setTopBoxChannelText(C));
  areatables::ReadAppendFixedChannels(Extra);
  for (size_t I = 0; I < Extra.Count; ++I)
    Source.Items.push_back(areatables::setTopBoxChannelText(Extra.Channel[I]));
  for (const areatables::InputSource &I : Inputs)
    Source.Items.push_back(I.Caption);
  Source.Selected = preselect(Source.Items, Preselected);
}

void AreaDialogModel::initRegionEightyOne() {
  const std::string Prefecture = storedAreaValue("Pref");
  const std::string Area = storedAreaValue("Area");
  if (!Stations)
    return;
  const std::vector<areatables::PrefectureAreas> &Groups = Stations->prefectures();
  for (const areatables::PrefectureAreas &G : Groups)
    Prefectures.Items.push_back(G.Name);
  if (Groups.empty())
    return;
  // The stored prefecture, else the first. Either way the dialog shows a
  // prefecture with its areas, and OK writes exactly what is shown.
  size_t Shown = 0;
  for (size_t I = 0; I < Groups.size(); ++I) {
    if (Groups[I].Name == Prefecture) {
      Shown = I;
      break;
    }
  }
  Prefectures.Selected = int(Shown);
  fillAreas(Shown);
  const std::vector<std::string> &Names = Areas.Items;
  // fillAreas has already selected the first area, which stays if none matches. Searching from the
  // end makes the last of equal names win.
  for (size_t I = Names.size(); I-- > 0;) {
    if (Names[I] == Area) {
      Areas.Selected = int(I);
      break;
    }
  }
}

// Needs a station list and a valid index; both callers check them first. The old area selection is
// dropped, since its index belonged to another list.
void AreaDialogModel::fillAreas(size_t Prefecture) {
  Areas.Items = Stations->prefectures()[Prefecture].Areas;
  Areas.Selected = Areas.Items.empty() ? -1 : 0;
}

int AreaDialogModel::checkedKind() const {
  switch (Kind) {
  case UsBroadcastKind::Cable:
    return IdcCable;
  case UsBroadcastKind::Antenna:
    return IdcAntenna;
  case UsBroadcastKind::SetTopBox:
    return IdcSetTopBox;
  }
  return IdcCable;
}

void AreaDialogModel::clickKind(int Control) {
  if (Control == IdcCable)
    Kind = UsBroadcastKind::Cable;
  else if (Control == IdcAntenna)
    Kind = UsBroadcastKind::Antenna;
  else if (Control == IdcSetTopBox)
    Kind = UsBroadcastKind::SetTopBox;
  else
    return;
  Plan.Enabled = Kind == UsBroadcastKind::Cable;
  Source.Enabled = Kind == UsBroadcastKind::SetTopBox;
}

void AreaDialogModel::selectPrefecture(int Index) {
  if (!Stations || Index < 0 || Index >= int(Prefectures.Items.size()))
    return;
  Prefectures.Selected = Index;
  fillAreas(size_t(Index));
}

bool AreaDialogModel::okEnabled() const {
  if (Region != 81)
    return true;
  return Prefectures.Selected >= 0 && Areas.Selected >= 0;
}

bool AreaDialogModel::ok(const std::string &TablePath, std::string_view Comment) {
  if (!okEnabled())
    return false;
  if (Region == 81) {
    const std::string Prefecture = Prefectures.selectedText();
    const std::string Area = Areas.selectedText();
    if (!areatables::WriteJapanChannelTable(*Stations, Prefecture, Area, TablePath, Comment))
      return false;
    // Stored only after the table is written, so a failed write leaves the previous prefecture and
    // area for the next start.
    areatables::RegKey Key;
    if (Key.create(areatables::AreaSetupKey)) {
      Key.setString("Pref", Prefecture);
      Key.setString("Area", Area);
    }
    return true;
  }
  if (!areatables::WriteUsChannelTable(Kind, Source.selectedText(), Extra, Inputs, TablePath, Comment))
    return false;
  // The plan list counts only for cable; with another kind the stored plan stays as it is.
  if (Kind == UsBroadcastKind::Cable)
    areatables::WriteCatvPlan(planNumberOf(Plan.selectedText()));
  return true;
}

} // namespace areasetup
