// What deck A shows and how it sounds: tuning channels and inputs, the
// channel keys with the remote control's three-digit entry, channel up,
// down and back, the channel caption.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

#include "lookup/chandb/chandb.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tvdeck {

namespace {

// Channel IDs of each band lie this far apart.
constexpr DWORD BandStep = 3000;

std::string channelNumberText(const char *Format, int Number) {
  char Text[32];
  std::snprintf(Text, sizeof Text, Format, Number);
  return Text;
}

// The band number set up for this machine, 0 when the key or the value is missing. On3DigitChNum
// multiplies it by BandStep, so 0 leaves an entered number as it is.
DWORD bandKind() {
  HKEY Key = nullptr;
  DWORD Band = 0, Size = sizeof Band, Type = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane Corporation\\Tavisk\\AreaSetup", 0, KEY_READ, &Key) !=
      ERROR_SUCCESS)
    return 0;
  if (RegQueryValueEx(Key, "Band", nullptr, &Type, reinterpret_cast<BYTE *>(&Band), &Size) != ERROR_SUCCESS)
    Band = 0;
  RegCloseKey(Key);
  return Band;
}

} // namespace

// Tunes deck A. The result says only whether tuning was tried: 0 on deck B or while recording,
// otherwise 1 even if the tuner failed. Whether it worked is kept in m_bTuned and shows in the
// display mode, which is 2 during the tuner call and then 0 for success or 3 for failure.
int CChildView::vwTuneChannel(DWORD Channel) {
  CRerarApp &App = theDeck();
  if (App.m_nDeck != 0 || App.m_bRecording)
    return 0;
  IQvxlTVTuner *Tuner = App.capgraph().tvTuner();
  vwSetDisplayMode(2);
  const HRESULT Result = Tuner ? Tuner->SetTVChannel(Channel) : E_FAIL;
  App.apTrace("SetTVChannel(%u) 0x%08x\n", unsigned(Channel), unsigned(Result));
  const bool Tuned = SUCCEEDED(Result);
  vwSetDisplayMode(Tuned ? 0 : 3);
  App.m_bTuned = Tuned;
  App.m_ChannelSelector.SetCurrentKey(uint16_t(Channel));
  // Going from channel 4 to 6 leaves 4 as the previous channel. OnPreviousChannel then tunes 4 and
  // makes 6 the previous one, so repeated presses switch between the two. While the TV is locked
  // neither value changes.
  if (!m_bTVLocked) {
    App.m_dwPrevChannel = App.m_dwChannel;
    App.m_dwChannel = Channel;
  }
  // Cleared on every tuning; vwSelectInput therefore sets it again after its own call.
  m_bInputSelected = false;
  return 1;
}

// Index is a position in the selector's list, not a channel ID. Gives -1 after telling the user
// why nothing was tuned, 0 otherwise.
int CChildView::vwTuneListEntry(int Index) {
  CRerarApp &App = theDeck();
  if (!vwIsTVOperable()) {
    vwShowRefusal();
    return -1;
  }
  const uint16_t Channel = App.m_ChannelSelector.KeyAt(Index);
  if (!App.apIsCurrentChAvailable(Channel)) {
    App.apMessageBox(IdsChannelUnavailable, 0);
    return -1;
  }
  // Back to TV channels: vwSelectInput sets this pair the other way round.
  App.m_ChannelSelector.SetExternal(0);
  App.m_ChannelSelector.SetTvMode(1);
  vwTuneChannel(Channel);
  vwShowChannel(true, Index);
  Video.Invalidate();
  return 0;
}

// Code picks the caption: 0 to 349 is a list index, -1 blanks it, -2 brings back the last stored
// one, -3 shows the recording texts, and anything else asks the tuner. With Update the caption is
// also stored, blank ones included, for a later -2.
void CChildView::vwShowChannel(bool Update, int Code) {
  CRerarApp &App = theDeck();
  std::string Caption, Title;
  if (Code == -1) {
  } else if (Code == -2) {
    Caption = App.m_strLastChannel;
  } else if (Code == -3) {
    Caption = App.apLoadText(IdsRecordingCaption);
    Title = App.apLoadText(IdsRecordingTitle);
  } else if (Code == -4 || Code > 349 || Code < 0) {
    // The app's own channel is the starting value, used as it is when there is no tuner.
    DWORD Channel = App.m_dwChannel;
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->GetTVChannel(&Channel);
    uint16_t Number = uint16_t(Channel), Band = 0;
    if (!App.apIsOtherRegion()) {
      CHANDB_KavotoCHANDB(uint16_t(Channel), &Number, &Band);
      Caption = channelNumberText(Band ? "C%dch" : "%dch", Number);
    } else {
      // Here the band is worked out from the ID alone: 3013 gives "C13ch", while 12 gives "12ch".
      const bool Cable = Channel >= BandStep;
      Caption = channelNumberText(Cable ? "C%dch" : "%dch", int(Cable ? Channel - BandStep : Channel));
    }
  } else {
    Caption = App.m_ChannelSelector.GetChannelCaption(Code);
  }
  ChannelCaption = Caption;
  StripTitle = Title;
  if (Update)
    App.m_strLastChannel = Caption;
  Invalidate();
}

// Shows the channel stored for the user without tuning it. With no stored value, channel 0 is
// looked up.
void CChildView::vwShowInitialChannel() {
  CRerarApp &App = theDeck();
  HKEY Key = nullptr;
  DWORD Channel = 0, Size = sizeof Channel, Type = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH", 0, KEY_READ, &Key) ==
      ERROR_SUCCESS) {
    RegQueryValueEx(Key, "Channel", nullptr, &Type, reinterpret_cast<BYTE *>(&Channel), &Size);
    RegCloseKey(Key);
  }
  App.m_ChannelSelector.SetCurrentKey(uint16_t(Channel));
  const int Index = App.m_ChannelSelector.IndexOf(uint16_t(Channel));
  App.m_strLastChannel = App.m_ChannelSelector.GetChannelCaption(Index);
  ChannelCaption = App.m_strLastChannel;
  StripTitle.clear();
  Invalidate();
}

void CChildView::stepChannel(bool Up) {
  CRerarApp &App = theDeck();
  BeginWaitCursor();
  // Preset so that a step which reports success without giving a key is also ignored, leaving
  // channel and caption alone.
  uint16_t Key = NoChannelKey;
  const BOOL Found = Up ? App.m_ChannelSelector.ChannelUp(&Key) : App.m_ChannelSelector.ChannelDown(&Key);
  if (Found && Key != NoChannelKey) {
    App.m_ChannelSelector.SetExternal(0);
    App.m_ChannelSelector.SetTvMode(1);
    vwTuneChannel(Key);
    vwShowChannel(true, App.m_ChannelSelector.IndexOf(Key));
  }
  EndWaitCursor();
}

LRESULT CChildView::OnChannelUpMsg(WPARAM, LPARAM) {
  stepChannel(true);
  return 0;
}

LRESULT CChildView::OnChannelDownMsg(WPARAM, LPARAM) {
  stepChannel(false);
  return 0;
}

// wParam is a list index. Unlike vwTuneListEntry, this checks neither operability nor
// availability; only vwTuneChannel's own conditions apply.
LRESULT CChildView::OnTuneKeyMsg(WPARAM wParam, LPARAM) {
  CRerarApp &App = theDeck();
  const uint16_t Key = App.m_ChannelSelector.KeyAt(int(wParam));
  if (Key == NoChannelKey)
    return 0;
  vwTuneChannel(Key);
  vwShowChannel(true, int(wParam));
  return 0;
}

LRESULT CChildView::OnTuneListEntryMsg(WPARAM wParam, LPARAM) { return LRESULT(vwTuneListEntry(int(wParam))); }

// Tunes by channel ID, for the three-digit entry and the previous-channel command among others.
// E_FAIL means the channel is unavailable or vwTuneChannel refused.
LRESULT CChildView::OnTuneChannel(WPARAM wParam, LPARAM) {
  CRerarApp &App = theDeck();
  const DWORD Channel = DWORD(wParam);
  if (!App.apIsCurrentChAvailable(Channel)) {
    App.apMessageBox(IdsChannelUnavailable, 0);
    return E_FAIL;
  }
  if (!vwTuneChannel(Channel))
    return E_FAIL;
  const int Index = App.m_ChannelSelector.IndexOf(uint16_t(Channel));
  // A channel outside the list is captioned from the tuner. A negative index passed on unchanged
  // would be read as a special code; -1, for one, would blank the caption.
  vwShowChannel(true, Index < 0 ? -4 : Index);
  return 0;
}

LRESULT CChildView::OnPanelChannel(WPARAM wParam, LPARAM) {
  CRerarApp &App = theDeck();
  vwTuneChannel(DWORD(wParam));
  vwShowChannel(true, App.m_ChannelSelector.IndexOf(uint16_t(wParam)));
  return 0;
}

// Takes one key of the three-digit entry: a digit 0 to 9 or the commit key, which the time-out in
// OnTimer also posts. Digits collects the keys and says when a number is complete.
LRESULT CChildView::On3DigitChNum(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("★CChildView::On3DigitChNum(0x%08x, 0x%08x)\n", unsigned(wParam), unsigned(lParam));
  if (!vwIsTVOperable() || App.apIsJapan()) {
    vwShowRefusal();
    return LRESULT(-1);
  }
  const int Key = int(wParam);
  if (Key >= 0 && Key <= 9) {
    // Each digit starts the full waiting time anew; the commit key does not.
    killTimer(m_n3DigitTimer);
    m_n3DigitTimer = SetTimer(Timer3Digit, UINT(App.m_n3DigitTimer), nullptr);
  }
  const ThreeDigitEntry::Result Done = Digits.press(Key);
  if (Done.Done == ThreeDigitEntry::Action::Digit)
    vwPutOsd(osd::RequestChannel);
  if (Done.Done == ThreeDigitEntry::Action::Commit) {
    // Stopped before tuning, so the time-out cannot commit a second time.
    killTimer(m_n3DigitTimer);
    // Entering 13 with band 1 gives 13 + 1 * 3000 = 3013; with band 0 it stays 13. A commit
    // without a number tunes nothing.
    if (Done.Number)
      SendMessage(WM_VIEW_TUNE_CHANNEL, WPARAM(DWORD(*Done.Number) + bandKind() * BandStep), 0);
  }
  return 0;
}

void CChildView::OnChannelUp() { PostMessage(WM_VIEW_CHANNEL_UP, 0, 0); }
void CChildView::OnChannelDown() { PostMessage(WM_VIEW_CHANNEL_DOWN, 0, 0); }
void CChildView::OnUpdateChannelStep(CCmdUI *pCmdUI) { pCmdUI->Enable(vwIsTVOperable()); }

// Keys 1 to 9 enter their digit, key 10 enters 2 as key 2 does, key 11
// enters 0 and key 12 commits.
void CChildView::OnChannelKey(UINT nID) {
  CRerarApp &App = theDeck();
  // The first command ID is key 1. Without the three-digit remote the key selects a list entry
  // directly.
  const int Key = int(nID - ID_FIRST_CHANNEL_KEY) + 1;
  App.apTrace("Ch %d\n", Key);
  if (!App.m_b3DigitRemote) {
    vwSelectChannelKey(Key);
    return;
  }
  int Digit = Key;
  if (Key == 10)
    Digit = 2;
  else if (Key == 11)
    Digit = 0;
  PostMessage(WM_VIEW_3DIGIT, WPARAM(Digit), 0);
}

// Posted like the digit keys, so a commit is handled after the digits typed before it.
void CChildView::On3DigitCommitKey() {
  if (theDeck().m_b3DigitRemote)
    PostMessage(WM_VIEW_3DIGIT, ThreeDigitEntry::CommitKey, 0);
}

void CChildView::On3DigitZeroKey() {
  if (theDeck().m_b3DigitRemote)
    PostMessage(WM_VIEW_3DIGIT, 0, 0);
}

void CChildView::OnPreviousChannel() {
  CRerarApp &App = theDeck();
  if (!vwIsTVOperable()) {
    vwShowRefusal();
    return;
  }
  if (App.m_b3DigitRemote)
    SendMessage(WM_VIEW_TUNE_CHANNEL, App.m_dwPrevChannel, 0);
}

void CChildView::vwSelectChannelKey(int Key) {
  CRerarApp &App = theDeck();
  if (!vwIsTVOperable()) {
    vwShowRefusal();
    return;
  }
  // Keys are compared, not positions: the first entry carrying this key is tuned, and a key
  // without an entry does nothing.
  for (int Index = 0; Index < int(App.m_ChannelSelector.GetChannelCount()); ++Index)
    if (App.m_ChannelSelector.KeyAt(Index) == Key) {
      vwTuneListEntry(Index);
      return;
    }
}

void CChildView::OnInputKey() {
  CRerarApp &App = theDeck();
  if (!vwIsTVOperable() || App.m_ChannelSelector.GetInputCount() == 0) {
    vwShowRefusal();
    return;
  }
  uint16_t Key = NoChannelKey;
  if (!App.m_ChannelSelector.NextInput(&Key) || Key == NoChannelKey)
    return;
  if (!App.apIsCurrentChAvailable(Key)) {
    App.apMessageBox(IdsChannelUnavailable, 0);
    return;
  }
  vwTuneChannel(Key);
  vwShowChannel(true, App.m_ChannelSelector.IndexOf(Key));
}

namespace {

// Opened under HKEY_LOCAL_MACHINE for the input table; vwShowInitialChannel reads the same path
// under HKEY_CURRENT_USER.
constexpr const char *ComponentKey = "Software\\Corvane Corporation\\Tavisk\\CAPGRAPH";
// Input commands name input numbers from 2 on.
constexpr UINT InputCommandBase = 32923;

// Channel and Band are in the channel database's numbering and must pass through
// CHANDB_CHANDBtoKavo before tuning.
struct InputEntry {
  std::string Caption;
  DWORD Channel = 0, Band = 0;
};

// Input Number of the component's input table; nothing when the table has
// no such input or it cannot be read.
std::optional<InputEntry> readInput(DWORD Number) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ComponentKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD Count = 0, Size = sizeof Count;
  const bool Counted = RegQueryValueEx(Key, "Input Num", nullptr, nullptr, reinterpret_cast<BYTE *>(&Count), &Size) ==
                       ERROR_SUCCESS;
  RegCloseKey(Key);
  // Inputs count from 0, so command 32925 means input 2 and needs a count of at least 3. A command
  // below the base wraps to a huge unsigned number and is turned away here too.
  if (!Counted || Number >= Count)
    return std::nullopt;
  const std::string Path = std::string(ComponentKey) + "\\Input" + std::to_string(Number);
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, Path.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return std::nullopt;
  InputEntry Entry;
  char Caption[256] = "";
  // One byte less than the zeroed buffer, so the text stays terminated even if the stored value
  // has no end mark.
  Size = sizeof Caption - 1;
  RegQueryValueEx(Key, "Application Disp", nullptr, nullptr, reinterpret_cast<BYTE *>(Caption), &Size);
  Entry.Caption = Caption;
  // Each query overwrites Size with the stored length, so it is set again before the next one.
  Size = sizeof Entry.Channel;
  const bool HasChannel = RegQueryValueEx(Key, "Channel", nullptr, nullptr, reinterpret_cast<BYTE *>(&Entry.Channel),
                                          &Size) == ERROR_SUCCESS;
  Size = sizeof Entry.Band;
  // A missing band stays 0, whereas a missing channel makes the whole entry unusable.
  RegQueryValueEx(Key, "BAND", nullptr, nullptr, reinterpret_cast<BYTE *>(&Entry.Band), &Size);
  RegCloseKey(Key);
  if (!HasChannel)
    return std::nullopt;
  return Entry;
}

} // namespace

void CChildView::OnSelectInput(UINT nID) {
  if (!vwIsTVOperable()) {
    vwShowRefusal();
    return;
  }
  vwSelectInput(nID);
}

void CChildView::OnUpdateSelectInput(CCmdUI *pCmdUI) {
  // Read again at each menu update; an input that cannot be read keeps the text the item already
  // has.
  if (const std::optional<InputEntry> Entry = readInput(pCmdUI->m_nID - InputCommandBase))
    pCmdUI->SetText(Entry->Caption.c_str());
  pCmdUI->Enable(vwIsTVOperable());
}

void CChildView::vwSelectInput(UINT Command) {
  CRerarApp &App = theDeck();
  const std::optional<InputEntry> Entry = readInput(Command - InputCommandBase);
  if (!Entry)
    return;
  uint16_t Channel = 0;
  if (CHANDB_CHANDBtoKavo(uint16_t(Entry->Channel), uint16_t(Entry->Band), &Channel) != 0)
    return;
  if (!App.apIsCurrentChAvailable(Channel)) {
    App.apMessageBox(IdsChannelUnavailable, 0);
    return;
  }
  if (!vwTuneChannel(Channel))
    return;
  // The caption comes from the input table, not the selector, and is stored as the last one so
  // that code -2 of vwShowChannel can restore it.
  App.m_strLastChannel = Entry->Caption;
  ChannelCaption = Entry->Caption;
  StripTitle.clear();
  m_bInputSelected = true;
  App.m_ChannelSelector.SetExternal(1);
  App.m_ChannelSelector.SetTvMode(0);
  Invalidate();
}

} // namespace tvdeck
