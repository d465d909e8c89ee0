/*
 * Holds the rules for editing the application's channel list; the entries stay in App.channels()
 * and are changed there directly. The model itself keeps the selected rows, which setSelection
 * cleans up before an operation uses them. add and edit hand a copy of an entry to a callback and
 * store it if the callback accepts it. In countries that tune by frequency, tuner channels are
 * placed by channel ID, and elsewhere the user's order stands. checkOk judges the finished list
 * before the dialog may close.
 */
#include "setup/tunerprefs/channel_list_model.h"

#include "setup/tunerprefs/resource_ids.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"

#include <algorithm>
#include <set>

namespace tunerprefs {

namespace {

// The channel database writes at most this many lines.
constexpr size_t TableLines = 128;

uint16_t channelNumberOf(uint16_t ChannelId) {
  uint16_t Number = 0, Band = 0;
  CHANDB_KavotoCHANDB(ChannelId, &Number, &Band);
  return Number;
}

std::string channelText(uint16_t ChannelId) {
  const uint16_t Number = channelNumberOf(ChannelId);
  // For these two calls a result of 0 means yes. A cable channel with number 13 reads "C13", and
  // an entry that is neither kind gets a blank.
  if (CHANDB_IsAirForKavo(ChannelId) == 0)
    return std::to_string(Number);
  if (CHANDB_IsCableForKavo(ChannelId) == 0)
    return "C" + std::to_string(Number);
  return " ";
}

uint16_t colourCodeOfModel() {
  const auto Standard = static_cast<uint32_t>(QualtabGetColorStandardFromModel());
  // The two masks share no bits, but a standard with bits in both gets 1, because this test comes
  // first.
  if (Standard & 0xF00FF0u)
    return 1;
  if (Standard & 0xFF000u)
    return 2;
  return 0;
}

} // namespace

// Here a nonzero result means a tuner channel and 0 an external input. Both dialogs' models rely
// on this test.
bool isTunerChannel(uint16_t ChannelId) { return CHANDB_IsExInputForKavo(ChannelId) != 0; }

ChannelListModel::ChannelListModel(TunerPrefsApp &App) : App(App) {}

std::vector<ChannelListModel::Column> ChannelListModel::columns() const {
  // rowTexts and entryTemplate test the same condition. All three must agree, or captions would
  // land in the button column. Both layouts add up to a width of 270.
  if (App.IsJapan() && App.hasIrReceiver())
    return {{IdsColumnChannel, 80}, {IdsColumnButton, 80}, {IdsColumnCaption, 110}};
  return {{IdsColumnChannel, 80}, {IdsColumnCaption, 190}};
}

std::vector<std::string> ChannelListModel::rowTexts(size_t Row) const {
  // at throws when Row is past the end, so callers stay below rowCount().
  const ChannelEntry &Entry = App.channels().at(Row);
  std::vector<std::string> Texts{channelText(Entry.ChannelId)};
  if (App.IsJapan() && App.hasIrReceiver())
    Texts.push_back(Entry.Button ? std::to_string(Entry.Button) : " ");
  Texts.push_back(Entry.Caption);
  return Texts;
}

UINT ChannelListModel::entryTemplate() const {
  return App.IsJapan() && App.hasIrReceiver() ? IddChannelEntryWithButton : IddChannelEntry;
}

size_t ChannelListModel::maxChannelCount() const {
  if (!App.IsOtherCountry())
    return TableLines;
  // One more than the range holds (an external input), but never more
  // lines than the table keeps: entries past them would vanish at save.
  const long Count = long(App.channelHigh()) - App.channelLow() + 2;
  // A range of 1 to 99 gives 99 - 1 + 2 = 100 entries, a range of 1 to 200 is cut to 128, and a
  // reversed range cannot go below 0.
  return size_t(std::clamp<long>(Count, 0, long(TableLines)));
}

void ChannelListModel::start() {
  Selection.clear();
  const auto &Channels = App.channels();
  // The first match is enough; without one nothing is selected.
  for (size_t I = 0; I < Channels.size(); ++I)
    if (Channels[I].ChannelId == App.channelOfBefore()) {
      Selection.push_back(int(I));
      break;
    }
  if (App.IsOtherCountry())
    preview(App.channelOfBefore());
}

void ChannelListModel::setSelection(std::vector<int> Rows) {
  // unique removes only neighbouring duplicates, so the sort must come first; it also puts the
  // topmost row in front. With five rows, {3, 1, 3, 9} becomes {1, 3}.
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](int R) { return R < 0 || size_t(R) >= rowCount(); }),
             Rows.end());
  Selection = std::move(Rows);
}

void ChannelListModel::selectOnly(int Row) {
  Selection.clear();
  // A row outside the list leaves the selection empty, so callers may pass one.
  if (Row >= 0 && size_t(Row) < rowCount())
    Selection.push_back(Row);
}

ChannelEntry ChannelListModel::newEntry() const {
  ChannelEntry Entry;
  // A new entry starts as the selected row's channel, or as channel 1 without a selection; the
  // entry dialog may then propose another.
  Entry.ChannelId = selected() >= 0 ? App.channels()[size_t(selected())].ChannelId : 1;
  uint16_t Index = 0;
  CHANDB_KavotoInputIndex(Entry.ChannelId, &Index);
  Entry.InputIndex = Index;
  Entry.Kind = QualtabGetCountryCode() == 1 ? 3 : 0;
  Entry.ColourCode = colourCodeOfModel();
  return Entry;
}

size_t ChannelListModel::insertSorted(ChannelEntry Entry) {
  auto &Channels = App.channels();
  size_t At = 0;
  // Stops at the first tuner channel with a higher ID and passes over external inputs. Inserting
  // ID 6 among 2, 5, an external input and 9 puts it before 9; with no higher ID it goes to the
  // end.
  while (At < Channels.size() &&
         !(isTunerChannel(Channels[At].ChannelId) && Channels[At].ChannelId > Entry.ChannelId))
    ++At;
  Channels.insert(Channels.begin() + long(At), std::move(Entry));
  return At;
}

void ChannelListModel::add(const EntryEditor &Edit) {
  // Must be set before the callback runs: the entry dialog reads it to decide whether to propose a
  // free channel or the entry's own.
  App.setEditing(false);
  if (!addEnabled())
    return;
  ChannelEntry Entry = newEntry();
  // A cancelled dialog changes neither the list nor the selection.
  if (!Edit(Entry))
    return;
  if (App.IsOtherCountry()) {
    selectOnly(int(insertSorted(std::move(Entry))));
    return;
  }
  // Appended, or placed before the first selected row when several are selected;
  // the first selected index (or the first row) stays the selected one.
  auto &Channels = App.channels();
  // Read before the insertion. With rows A, B, C and both B and C selected, the new entry takes
  // row 1 and is selected; with B alone selected it goes last and B stays selected.
  const int First = selected();
  if (Selection.size() > 1)
    Channels.insert(Channels.begin() + First, std::move(Entry));
  else
    Channels.push_back(std::move(Entry));
  selectOnly(First >= 0 ? First : 0);
}

void ChannelListModel::edit(const EntryEditor &Edit) {
  App.setEditing(true);
  if (selected() < 0)
    return;
  auto &Channels = App.channels();
  const size_t Row = size_t(selected());
  // The callback edits a copy, so cancelling leaves the row untouched.
  ChannelEntry Copy = Channels[Row];
  if (!Edit(Copy))
    return;
  const bool Moved = Copy.ChannelId != Channels[Row].ChannelId;
  if (App.IsOtherCountry() && Moved) {
    // The old row goes first, so the search does not meet the entry's own former channel.
    Channels.erase(Channels.begin() + long(Row));
    selectOnly(int(insertSorted(std::move(Copy))));
    return;
  }
  Channels[Row] = std::move(Copy);
  selectOnly(int(Row));
}

bool ChannelListModel::removeSelected() {
  if (selected() < 0)
    return false;
  auto &Channels = App.channels();
  // Of several selected rows only the first is removed.
  const size_t Row = size_t(selected());
  Channels.erase(Channels.begin() + long(Row));
  Selection.clear();
  if (Channels.empty())
    return true;
  // The row that moved up takes the selection, or the new last row: deleting row 3 of four leaves
  // three, and min(3, 2) selects row 2.
  const size_t Next = std::min(Row, Channels.size() - 1);
  selectOnly(int(Next));
  preview(Channels[Next].ChannelId);
  return true;
}

void ChannelListModel::move(int Direction) {
  if (selected() < 0)
    return;
  auto &Channels = App.channels();
  const size_t Row = size_t(selected());
  if ((Direction < 0 && Row == 0) || (Direction > 0 && Row + 1 >= Channels.size()))
    return;
  // For -1 the conversion wraps to the largest size_t, and the sum wraps back to Row - 1. The
  // check above rules out row 0 here.
  const size_t Other = Row + size_t(long(Direction));
  ChannelEntry &Moving = Channels[Row];
  ChannelEntry &Neighbour = Channels[Other];
  // Among tuner channels the numbers keep their order: the entry takes its
  // neighbour's channel, and the neighbour its own.
  if (App.IsOtherCountry() && isTunerChannel(Moving.ChannelId) && isTunerChannel(Neighbour.ChannelId)) {
    // Swapping the IDs and then the whole entries leaves the IDs in place and moves the rest. A on
    // channel 4 above B on channel 7 becomes B on 4 above A on 7. InputIndex belongs to the ID and
    // must go with it.
    std::swap(Moving.ChannelId, Neighbour.ChannelId);
    std::swap(Moving.InputIndex, Neighbour.InputIndex);
  }
  std::swap(Moving, Neighbour);
  selectOnly(int(Other));
}

void ChannelListModel::click() {
  if (selected() >= 0)
    preview(App.channels()[size_t(selected())].ChannelId);
}

void ChannelListModel::preview(uint16_t ChannelId) {
  if (App.IsOtherCountry()) {
    // A negative value means there is no frequency to use, and the channel is tuned by its ID
    // below. Zero means none is stored yet, so the bottom of the range is tuned.
    const long Hz = App.FineTuneOf(ChannelId);
    if (Hz >= 0) {
      App.SelectInputForChannel(ChannelId);
      App.TuneFrequency(Hz == 0 ? App.frequencyMin() : DWORD(Hz));
      return;
    }
  }
  App.TuneChannel(ChannelId);
}

ChannelListModel::Refusal ChannelListModel::checkOk() const {
  const auto &Channels = App.channels();
  if (Channels.empty())
    return {IdsEmptyList, IdsEmptyListCaption};
  // insert reports false for an ID already in the set, so the first repeated channel refuses the
  // list.
  std::set<uint16_t> Ids;
  for (const ChannelEntry &Entry : Channels)
    if (!Ids.insert(Entry.ChannelId).second)
      return {IdsDuplicateChannel, IdsDuplicateChannelCaption};
  if (App.IsJapan()) {
    // Buttons outside 1-12 (none, or a stray value from the table) select
    // nothing on the remote and cannot clash.
    std::set<uint16_t> Buttons;
    for (const ChannelEntry &Entry : Channels)
      if (Entry.Button >= 1 && Entry.Button <= 12 && !Buttons.insert(Entry.Button).second)
        return {IdsDuplicateButton, IdsDuplicateButtonCaption};
  }
  // An empty refusal tests as false and lets the dialog close.
  return {};
}

} // namespace tunerprefs
