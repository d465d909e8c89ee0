// The channel list dialog's state and rules: the rows it shows, which
// buttons are enabled, what Add, Edit, Delete, Up and Down do to the channel
// list of the call, what a click previews and what OK refuses. The dialog
// passes each control notification on as a call and shows the state again.
#pragma once

#include "setup/tunerprefs/tunerprefs_app.h"

#include <functional>
#include <string>
#include <vector>

namespace tunerprefs {

class ChannelListModel {
public:
  // Runs the entry dialog on a working copy; true after OK, with the copy changed.
  using EntryEditor = std::function<bool(ChannelEntry &Entry)>;

  struct Column {
    UINT TitleId;
    int Width;
  };
  // The message box OK shows instead of closing; Text 0 lets it close.
  struct Refusal {
    UINT Text = 0;
    UINT Caption = 0;
    explicit operator bool() const { return Text != 0; }
  };

  explicit ChannelListModel(TunerPrefsApp &App);

  // ---- What the dialog shows --------------------------------------------------
  std::vector<Column> columns() const;
  size_t rowCount() const { return App.channels().size(); }
  std::vector<std::string> rowTexts(size_t Row) const;
  // Japan with the infrared receiver edits the remote button too.
  UINT entryTemplate() const;
  size_t maxChannelCount() const;
  bool addEnabled() const { return rowCount() < maxChannelCount(); }
  bool okEnabled() const { return rowCount() > 0; }
  bool rowButtonsEnabled() const { return !Selection.empty(); }
  // Selected rows in ascending order; the first is the one acted on.
  const std::vector<int> &selection() const { return Selection; }
  int selected() const { return Selection.empty() ? -1 : Selection.front(); }

  // ---- Notifications ------------------------------------------------------------
  // The dialog's start: selects the channel shown before the call and, for
  // countries that tune by frequency, previews it.
  void start();
  void setSelection(std::vector<int> Rows);
  void add(const EntryEditor &Edit);
  void edit(const EntryEditor &Edit);
  // Deletes the selected entry (the user has agreed); false without a selection.
  bool removeSelected();
  void moveUp() { move(-1); }
  void moveDown() { move(+1); }
  // A click on a row: previews its channel.
  void click();
  Refusal checkOk() const;

  // The defaults of a new entry (the first selected row's channel, or 1).
  ChannelEntry newEntry() const;

private:
  void move(int Direction);
  void preview(uint16_t ChannelId);
  size_t insertSorted(ChannelEntry Entry);
  void selectOnly(int Row);

  TunerPrefsApp &App;
  std::vector<int> Selection;
};

// Whether a channel ID names a tuner channel rather than an external input.
bool isTunerChannel(uint16_t ChannelId);

} // namespace tunerprefs
