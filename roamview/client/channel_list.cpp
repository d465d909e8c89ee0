/*
 * Keeps the channels as two parallel vectors, the delivered text and the shown caption, so one
 * index serves both and whatever adds or clears a row must touch both. AddChannel() derives the
 * caption from number and text, while AddEntry() takes one ready made. Cur is not adjusted when
 * rows go away; the stepping methods read it through Current(), which brings it back into range.
 */
#include "roamview/client/channel_list.h"

#include <algorithm>
#include <cstdio>

namespace roamview {
namespace {

// The format holds one number and one text, and the text may be long: the
// caption is formatted with room for both.
std::string formatCaption(const std::string &Format, int Number, const std::string &Name) {
  std::vector<char> Out(Format.size() + Name.size() + 32);
  int N = std::snprintf(Out.data(), Out.size(), Format.c_str(), Number, Name.c_str());
  if (N < 0)
    return Name;
  // snprintf() returns the length it wanted, which can exceed the buffer, so the copy is held to
  // what fits before the terminator.
  return std::string(Out.data(), std::min<size_t>(static_cast<size_t>(N), Out.size() - 1));
}

} // namespace

int CChannelList::AddChannel(int Number, const std::string &Text) {
  // "NHK,Tokyo" gives the name "NHK"; with number 7 and the default format the caption is "Ch 7
  // NHK". Without a comma the name stays empty, but the whole text is still stored.
  size_t Comma = Text.find(',');
  std::string Name = Comma == std::string::npos ? std::string() : Text.substr(0, Comma);
  std::string Caption;
  if (Number > 0)
    Caption = formatCaption(Format, Number, Name);
  else if (Number == -1)
    Caption = "Video1 " + Name;
  else if (Number == -2)
    Caption = "Video2 " + Name;
  else if (Number == -3)
    Caption = "Lynqa " + Name;
  else
    Caption = Name;
  Infos.push_back(Text);
  Captions.push_back(Caption);
  return 1;
}

int CChannelList::AddEntry(const std::string &InfoText, const std::string &Caption) {
  Infos.push_back(InfoText);
  Captions.push_back(Caption);
  return 1;
}

void CChannelList::Clear() {
  Infos.clear();
  Captions.clear();
}

std::string CChannelList::Caption(int Index) const {
  return Index >= 0 && Index < static_cast<int>(Captions.size()) ? Captions[Index] : std::string();
}

std::string CChannelList::InfoText(int Index) const {
  return Index >= 0 && Index < Count() ? Infos[Index] : std::string();
}

int CChannelList::Current() const {
  if (Infos.empty())
    return -1;
  // After a reload from eight rows to three, a Cur of 7 reads as 2.
  return std::clamp(Cur, 0, Count() - 1);
}

int CChannelList::SetCurrent(int Index) {
  if (Index < 0 || Index >= Count())
    return 0;
  Cur = Index;
  return 1;
}

int CChannelList::NextIndex() const {
  if (Infos.empty())
    return -1;
  int Next = Current() + 1;
  return Next == Count() ? 0 : Next;
}

int CChannelList::PreviousIndex() const {
  if (Infos.empty())
    return -1;
  int At = Current();
  return At == 0 ? Count() - 1 : At - 1;
}

// Matches any part of a caption and takes the first hit; without one, Cur stays as it was.
int CChannelList::FindByName(const std::string &Text) {
  for (int I = 0; I < static_cast<int>(Captions.size()); ++I)
    if (Captions[I].find(Text) != std::string::npos) {
      Cur = I;
      return 1;
    }
  return 0;
}

} // namespace roamview
