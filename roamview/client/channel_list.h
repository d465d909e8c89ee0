// The connected server's channels and video inputs: for each, the text as
// the server (or the profile's cache) delivered it and the caption shown in
// menus, with the index of the current channel.
#pragma once

#include <string>
#include <vector>

namespace roamview {

class CChannelList {
public:
  // CaptionFormat is the player's text for a numbered channel ("Ch%2d %s"),
  // taken from its resources by the owner.
  explicit CChannelList(std::string CaptionFormat = "Ch%2d %s") : Format(std::move(CaptionFormat)) {}

  int AddChannel(int Number, const std::string &Text);
  int AddEntry(const std::string &InfoText, const std::string &Caption);
  void Clear();
  int Count() const { return static_cast<int>(Infos.size()); }
  // Empty text for an index outside the list.
  std::string Caption(int Index) const;
  std::string InfoText(int Index) const;

  // The current index, always inside the list (or -1 when it is empty): a
  // reload with fewer channels leaves it on the last one.
  int Current() const;
  // Refused (0) for an index outside the list.
  int SetCurrent(int Index);
  // -1 when the list is empty.
  int NextIndex() const;
  int PreviousIndex() const;
  int FindByName(const std::string &Text);

private:
  std::string Format;
  int Cur = 0;
  std::vector<std::string> Infos, Captions;
};

} // namespace roamview
