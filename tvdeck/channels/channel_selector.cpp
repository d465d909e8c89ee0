/*
 * Loads the channels from the channel database and the inputs from the registry, then steps a
 * current key through them. The lists are empty until Reload has run. m_bExternal and m_bTvMode
 * together decide which list IndexOf and KeyAt search. ChannelUp and ChannelDown store the new key
 * themselves, while NextInput only hands it out, so the caller has to pass it to SetCurrentKey
 * before stepping again. Stepping does not check the rate limit: the caller asks ChangeAllowed
 * first and calls MarkChange afterwards.
 */
#include "tvdeck/channels/channel_selector.h"

#include "tvdeck/channels/selector_registry.h"

#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tvdeck {

namespace {

// At most one channel change goes through in this many milliseconds.
constexpr ULONGLONG ChangeIntervalMs = 500;
// A cable channel's key is 200 + its number.
constexpr uint16_t CableKeyBase = 200;
// With the band-offset flag, captions count each area band 3000 lower.
constexpr int BandKeyStep = 3000;

std::string format(const char *Format, int Number) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, Format, Number);
  return Buffer;
}

// Compares plain char values, so bytes of multi-byte characters need no cast and the locale plays
// no part.
bool isBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f'; }

std::string withoutLeadingBlanks(const std::string &Text) {
  size_t At = 0;
  while (At < Text.size() && isBlank(Text[At]))
    ++At;
  return Text.substr(At);
}

// ASCII letters fold; the bytes of multi-byte characters compare as they are.
char folded(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

bool sameIgnoringCase(const std::string &A, const std::string &B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (folded(A[I]) != folded(B[I]))
      return false;
  return true;
}

} // namespace

// The two modes start as opposites, taken from the stored flag. The clock starts here too, so a
// change is refused during the first 500 ms of the selector's life.
CChannelSelector::CChannelSelector() {
  m_bExternal = readExternalFlag();
  m_bTvMode = m_bExternal ? 0 : 1;
  m_qwLastChange = GetTickCount64();
}

CChannelSelector::~CChannelSelector() { writeExternal(); }

void CChannelSelector::writeExternal() const { writeExternalFlag(m_bExternal); }

// Inputs are built only after the channels succeeded; after a failure the input list is empty and
// its count 0.
BOOL CChannelSelector::Reload() {
  m_Channels.clear();
  m_Inputs.clear();
  m_dwInputCount = 0;
  if (!buildChannels())
    return FALSE;
  buildInputs();
  return TRUE;
}

bool CChannelSelector::buildChannels() {
  ChandbHandle Table = nullptr;
  if (CHANDB_Open(&Table) != 0)
    return false;
  int Size = 0;
  if (CHANDB_GetChannelSize(Table, &Size) != 0) {
    CHANDB_Close(Table);
    return false;
  }
  m_dwChannelCount = DWORD(Size);
  // The version is set before each read, and the record is cleared after each one so that nothing
  // of the previous channel carries over.
  ChandbChannel Record{};
  Record.Version = CHANDB_RECORD_VERSION;
  for (ChandbResult Read = CHANDB_GetFirstChannel(Table, &Record); Read == 0;
       Read = CHANDB_GetNextChannel(Table, &Record)) {
    auto Entry = std::make_unique<CChannelEntry>();
    Entry->Record = Record;
    uint16_t Key = 0;
    // The key depends on the region: band 0, number 2 becomes 2002 in region 1, and band 1, number
    // 13 becomes 213 in region 81. A channel without a key ends the load, and the table is closed
    // on this path as well.
    if (CHANDB_CHANDBtoKavo(Record.Channel, Record.Band, &Key) != 0) {
      CHANDB_Close(Table);
      return false;
    }
    Entry->Record.Channel = Key;
    char Short[CHANDB_CAPTION_SIZE] = {};
    // Without a short caption the entry stays in the list with an empty one.
    if (CHANDB_KavotoShortCaption(Key, Short, sizeof Short) == 0)
      Entry->ShortCaption = Short;
    m_Channels.push_back(std::move(Entry));
    Record = ChandbChannel{};
    Record.Version = CHANDB_RECORD_VERSION;
  }
  CHANDB_Close(Table);
  return true;
}

void CChannelSelector::buildInputs() {
  for (const InputTableEntry &Input : readListedInputs()) {
    auto Entry = std::make_unique<CChannelEntry>();
    Entry->Record.Version = CHANDB_RECORD_VERSION;
    Entry->Record.Band = uint16_t(Input.Band);
    Entry->Record.Channel = uint16_t(Input.Channel);
    // snprintf cuts the caption to the record's field and terminates it; ShortCaption keeps the
    // full text.
    std::snprintf(Entry->Record.Caption, sizeof Entry->Record.Caption, "%s", Input.Caption.c_str());
    Entry->ShortCaption = Input.Caption;
    m_Inputs.push_back(std::move(Entry));
  }
  m_dwInputCount = DWORD(m_Inputs.size());
}

std::string CChannelSelector::numberCaption() const { return format("%dch", m_wCurrentKey); }

// The fallback number is the current key, not Index. With the band offset on and area band 1, key
// 3213 gives 213, shown as "C213ch" for an index past the count. An index equal to the count still
// takes the inner branch and gets no "C".
std::string CChannelSelector::GetChannelCaption(int Index) const {
  int Number = m_wCurrentKey;
  if (m_bBandOffset)
    Number -= BandKeyStep * int(readAreaBand());
  if (Index >= 0 && DWORD(Index) <= m_dwChannelCount) {
    if (size_t(Index) < m_Channels.size())
      return m_Channels[size_t(Index)]->Record.Caption;
    return format("%dch", Number);
  }
  return format(readAreaBand() == 1 ? "C%dch" : "%dch", Number);
}

std::string CChannelSelector::GetExtInputCaption(int Index) const {
  if (Index >= 0 && DWORD(Index) <= m_dwInputCount && size_t(Index) < m_Inputs.size())
    return m_Inputs[size_t(Index)]->Record.Caption;
  return numberCaption();
}

std::string CChannelSelector::GetChannelShortCaption(int Index) const {
  if (Index >= 0 && size_t(Index) < m_Channels.size())
    return m_Channels[size_t(Index)]->ShortCaption;
  return numberCaption();
}

// Compares keys, not positions. With a single channel that is tuned, this and IsAtLast are both
// true.
BOOL CChannelSelector::IsAtFirst() const {
  return m_bTvMode && !m_Channels.empty() && m_Channels.front()->key() == m_wCurrentKey;
}

BOOL CChannelSelector::IsAtLast() const {
  return m_bTvMode && !m_Channels.empty() && m_Channels.back()->key() == m_wCurrentKey;
}

BOOL CChannelSelector::GetFirstChannel(uint16_t *Key) const {
  if (m_Channels.empty())
    return FALSE;
  *Key = m_Channels.front()->key();
  return TRUE;
}

BOOL CChannelSelector::GetLastChannel(uint16_t *Key) const {
  if (m_Channels.empty())
    return FALSE;
  *Key = m_Channels.back()->key();
  return TRUE;
}

// In TV mode keyList is the channel list, so the index from IndexOf is valid in m_Channels. A
// current key that is not in the list returns FALSE and leaves both *Key and the current key
// alone.
BOOL CChannelSelector::ChannelUp(uint16_t *Key) {
  if (m_bTvMode && !IsAtLast() && m_dwChannelCount != 1) {
    const int At = IndexOf(m_wCurrentKey);
    if (At < 0 || size_t(At) + 1 >= m_Channels.size())
      return FALSE;
    m_wCurrentKey = *Key = m_Channels[size_t(At) + 1]->key();
    return TRUE;
  }
  // Off the channels, on the last one or with a single one: the first.
  uint16_t First = 0;
  // With no channels this returns FALSE, and both *Key and the current key become 0.
  const BOOL Found = GetFirstChannel(&First);
  m_wCurrentKey = *Key = First;
  return Found;
}

BOOL CChannelSelector::ChannelDown(uint16_t *Key) {
  if (m_bTvMode && !IsAtFirst() && m_dwChannelCount != 1) {
    const int At = IndexOf(m_wCurrentKey);
    // Covers -1, a key not in the list, as well as position 0, which has nothing before it.
    if (At <= 0)
      return FALSE;
    m_wCurrentKey = *Key = m_Channels[size_t(At) - 1]->key();
    return TRUE;
  }
  uint16_t Last = 0;
  const BOOL Found = GetLastChannel(&Last);
  m_wCurrentKey = *Key = Last;
  return Found;
}

// TV mode wins over the external flag: the inputs are used only when external is set and TV mode
// is off.
const std::vector<std::unique_ptr<CChannelEntry>> &CChannelSelector::keyList() const {
  return m_bExternal && !m_bTvMode ? m_Inputs : m_Channels;
}

int CChannelSelector::IndexOf(uint16_t Key) const {
  const auto &List = keyList();
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I]->key() == Key)
      return int(I);
  return -1;
}

uint16_t CChannelSelector::KeyAt(int Index) const {
  const auto &List = keyList();
  return Index >= 0 && size_t(Index) < List.size() ? List[size_t(Index)]->key() : NoChannelKey;
}

// Tests the external flag alone, so unlike KeyAt it gives no band while external, even in TV mode.
uint16_t CChannelSelector::BandAt(int Index) const {
  if (m_bExternal || Index < 0 || size_t(Index) >= m_Channels.size())
    return NoChannelKey;
  return m_Channels[size_t(Index)]->Record.Band;
}

// With channel 4 tuned and inputs 102 and 103, successive calls give 102, 103 and 4, provided the
// caller makes each key current in between. If the current key is not among the inputs, the result
// is FALSE and *Key is untouched.
BOOL CChannelSelector::NextInput(uint16_t *Key) {
  BOOL Result = FALSE;
  if (!m_bExternal || m_bTvMode) {
    m_bExternal = 1;
    m_bTvMode = 0;
    *Key = 0;
    if (!m_Inputs.empty()) {
      *Key = m_Inputs.front()->key();
      // Remembered only when there is an input to go to; the step past the last input returns this
      // key.
      m_wTvKey = m_wCurrentKey;
      Result = TRUE;
    }
  } else {
    const int At = IndexOf(m_wCurrentKey);
    if (At >= 0 && size_t(At) + 1 < m_Inputs.size()) {
      *Key = m_Inputs[size_t(At) + 1]->key();
      Result = TRUE;
    } else if (At >= 0) {
      // Past the last input, back to the channel left for them. TV mode
      // stays off until the view tunes it, so channel up and down meanwhile
      // go to the first and the last channel.
      *Key = m_wTvKey;
      m_bExternal = 0;
      Result = TRUE;
    }
  }
  writeExternal();
  return Result;
}

void CChannelSelector::SetExternal(DWORD Flag) {
  m_bExternal = Flag;
  writeExternal();
}

// Blanks are skipped in the stored captions, not at the start of Text. Captions are tried before
// the number rule, so a channel captioned "C12" with key 4 gives 4 rather than 212.
uint16_t CChannelSelector::FindByCaption(BOOL AllowNumber, const char *Text) const {
  const std::string Wanted = Text ? Text : "";
  for (const auto *List : {&m_Channels, &m_Inputs})
    for (const auto &Entry : *List)
      if (sameIgnoringCase(withoutLeadingBlanks(Entry->Record.Caption), Wanted))
        return Entry->key();
  if (!AllowNumber || Wanted.empty() || (Wanted[0] != 'c' && Wanted[0] != 'C'))
    return NoChannelKey;
  const std::string Number = withoutLeadingBlanks(Wanted.substr(1));
  // Text without digits reads as 0, so "C" alone gives 200. The upper limit is 65535 - 200 =
  // 65335, which keeps the sum within 16 bits.
  const long Channel = std::strtol(Number.c_str(), nullptr, 10);
  // A number no key can hold names no channel.
  if (Channel < 0 || Channel > long(UINT16_MAX - CableKeyBase))
    return NoChannelKey;
  return uint16_t(CableKeyBase + Channel);
}

// Strictly more than the interval: 500 ms after the last change is still refused, 501 ms is
// allowed.
BOOL CChannelSelector::ChangeAllowed() const { return GetTickCount64() - m_qwLastChange > ChangeIntervalMs; }

void CChannelSelector::MarkChange() { m_qwLastChange = GetTickCount64(); }

} // namespace tvdeck
