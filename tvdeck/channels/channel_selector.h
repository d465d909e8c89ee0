// CChannelSelector: what the viewer can tune. The TV channels of the
// channel table and the external video inputs of the capture component's
// input table, one list each; the key of what is tuned now and whether that
// is a channel or an input. The view steps through it with channel up and
// down (wrapping at the ends) and through the inputs and back to TV, finds a
// channel by the text the user picked, shows the channel menu, and lets at
// most one channel change through per 500 ms.
//
// It tunes nothing itself: the view tunes the key it is given and then tells
// the selector (SetCurrentKey, SetExternal, SetTvMode). Used on the viewer's
// user-interface thread only.
#pragma once

#include "lookup/chandb/chandb.h"
#include "platform/user/user.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvdeck {

// 9999 stands for no channel.
inline constexpr uint16_t NoChannelKey = 9999;

// One channel or input. The record's channel number is replaced by the key:
// the database channel ID of a channel, the input table's "Channel" of an
// input.
struct CChannelEntry {
  ChandbChannel Record{};
  std::string ShortCaption;

  uint16_t key() const { return Record.Channel; }
};

class CChannelSelector {
public:
  // Empty lists; the external flag from the per-user "IsExt".
  CChannelSelector();
  // Writes "IsExt".
  virtual ~CChannelSelector();
  CChannelSelector(const CChannelSelector &) = delete;
  CChannelSelector &operator=(const CChannelSelector &) = delete;

  // Builds the channel list from the channel table and, when that worked,
  // the input list from the capture component's input table. FALSE when the
  // channel table cannot be read (the channels read so far are kept).
  BOOL Reload();

  DWORD GetChannelCount() const { return m_dwChannelCount; }
  DWORD GetInputCount() const { return m_dwInputCount; }

  // Captions; "%dch" of the current key for an entry that does not exist.
  std::string GetChannelCaption(int Index) const;
  std::string GetExtInputCaption(int Index) const;
  std::string GetChannelShortCaption(int Index) const;

  DWORD IsExternal() const { return m_bExternal; }
  // In TV mode on the first (last) channel.
  BOOL IsAtFirst() const;
  BOOL IsAtLast() const;
  BOOL GetFirstChannel(uint16_t *Key) const;
  BOOL GetLastChannel(uint16_t *Key) const;
  // The next (previous) channel becomes current, wrapping at the ends.
  BOOL ChannelUp(uint16_t *Key);
  BOOL ChannelDown(uint16_t *Key);

  // Position and key in the input list while an input is selected (external
  // and not in TV mode), else in the channel list; -1 and 9999 outside it.
  int IndexOf(uint16_t Key) const;
  uint16_t KeyAt(int Index) const;
  // The band of a channel entry; 9999 while external or outside the list.
  uint16_t BandAt(int Index) const;

  // The first input from TV, the next input from an input, and the channel
  // left for the inputs after the last one. The view tunes the key and then
  // makes it current.
  BOOL NextInput(uint16_t *Key);

  void SetExternal(DWORD Flag);
  void SetTvMode(DWORD Flag) { m_bTvMode = Flag; }
  void SetBandOffset(DWORD Flag) { m_bBandOffset = Flag; }
  // What the view tuned.
  void SetCurrentKey(uint16_t Key) { m_wCurrentKey = Key; }
  uint16_t GetCurrentKey() const { return m_wCurrentKey; }

  // The key of the first channel, then input, whose caption is Text (case
  // and leading blanks aside); with AllowNumber, "C12" gives 212 (cable
  // channel 12). 9999 when nothing matches.
  uint16_t FindByCaption(BOOL AllowNumber, const char *Text) const;

  // The channel menu at the mouse, its choice sent to Owner as a command:
  // channel i has the identifier First + i, and every 32 channels (up to
  // three times) the rest go into a submenu titled MoreText.
  void ShowChannelMenu(HWND Owner, UINT First, const char *MoreText);
  // The same menu, for the caller to track and destroy.
  HMENU BuildChannelMenu(UINT First, const char *MoreText) const;

  // More than 500 ms since the last MarkChange (or construction).
  BOOL ChangeAllowed() const;
  void MarkChange();

private:
  bool buildChannels();
  void buildInputs();
  const std::vector<std::unique_ptr<CChannelEntry>> &keyList() const;
  std::string numberCaption() const;
  void writeExternal() const;

  std::vector<std::unique_ptr<CChannelEntry>> m_Channels;
  std::vector<std::unique_ptr<CChannelEntry>> m_Inputs;
  uint16_t m_wCurrentKey = 0;
  uint16_t m_wTvKey = 0;
  DWORD m_bExternal = 0;
  DWORD m_bTvMode = 1;
  DWORD m_bBandOffset = 0;
  DWORD m_dwChannelCount = 0;
  DWORD m_dwInputCount = 0;
  ULONGLONG m_qwLastChange = 0;
};

} // namespace tvdeck
