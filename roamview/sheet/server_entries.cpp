/*
 * Turns the server's text lists into typed entries and derives what the capsule page needs from
 * them. The two parsers take an entry apart from the left: each helper removes what it has read
 * from the view, so the calls must follow the order of the parts, and the first failure rejects
 * the whole entry. The local name built from folder, host and id is the key by which a listed
 * capsule is found again in the profile text.
 */
#include "roamview/sheet/server_entries.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace roamview::sheet {

namespace {

constexpr size_t NameLimit = 512;

void skipBlanks(std::string_view &S) {
  while (!S.empty() && std::isspace(static_cast<unsigned char>(S.front())))
    S.remove_prefix(1);
}

// A decimal number as scanf's %d reads it: blanks, an optional sign, digits.
bool takeNumber(std::string_view &S, int32_t &Out) {
  // from_chars accepts neither leading blanks nor a plus sign, so both are passed over by hand. A
  // number beyond 32 bits is an error and rejects the entry.
  skipBlanks(S);
  const char *Begin = S.data() + (!S.empty() && S.front() == '+' ? 1 : 0);
  const auto [End, Error] = std::from_chars(Begin, S.data() + S.size(), Out);
  if (Error != std::errc())
    return false;
  S.remove_prefix(size_t(End - S.data()));
  return true;
}

// " N=" and then the name: at least one character, at most 512.
bool takeName(std::string_view &S, std::string &Out) {
  skipBlanks(S);
  // Fewer than three characters means that no name follows "N=". Blanks after the equals sign stay
  // part of the name.
  if (S.substr(0, 2) != "N=" || S.size() < 3)
    return false;
  Out = std::string(S.substr(2, NameLimit));
  return true;
}

} // namespace

std::optional<CapsuleEntry> parseCapsuleEntry(std::string_view S) {
  CapsuleEntry E;
  if (!takeNumber(S, E.Id) || !takeNumber(S, E.Cabinet))
    return std::nullopt;
  skipBlanks(S);
  if (S.empty())
    return std::nullopt;
  // The mark is a single character before the name part: "12 3 N N=News" gives id 12, cabinet 3,
  // mark N and name News. In "12 3 N=News" the N is taken as the mark, and the entry fails at
  // "=News".
  E.Mark = S.front();
  S.remove_prefix(1);
  if (!takeName(S, E.Name))
    return std::nullopt;
  return E;
}

std::optional<CabinetEntry> parseCabinetEntry(std::string_view S) {
  CabinetEntry E;
  if (!takeNumber(S, E.Id) || !takeName(S, E.Name))
    return std::nullopt;
  return E;
}

bool capsuleCounts(const CapsuleEntry &Entry, uint32_t FunctionMask) {
  return (Entry.Mark == 'N' && (FunctionMask & 0x01)) || (Entry.Mark == '*' && (FunctionMask & 0x02));
}

std::vector<CapsuleEntry> capsulesOfCabinet(const std::vector<std::string> &CapsuleList, int32_t Cabinet,
                                            uint32_t FunctionMask) {
  std::vector<CapsuleEntry> Out;
  for (const std::string &Text : CapsuleList) {
    const auto Entry = parseCapsuleEntry(Text);
    if (Entry && Entry->Cabinet == Cabinet && capsuleCounts(*Entry, FunctionMask))
      Out.push_back(*Entry);
  }
  return Out;
}

std::string hostForFileName(std::string_view Host) {
  std::string Out(Host);
  for (char &C : Out)
    if (static_cast<unsigned char>(C) < 0x20 || std::string_view("\\/:*?\"<>|").find(C) != std::string_view::npos)
      C = '_';
  return Out;
}

std::string capsuleLocalName(const std::string &TempFolder, std::string_view Host, int32_t Id) {
  return TempFolder + hostForFileName(Host) + " (" + std::to_string(Id) + ")";
}

int capsuleToSelect(const std::vector<CapsuleEntry> &Listed, const std::string &CapsuleInfo,
                    const std::string &TempFolder, std::string_view Host) {
  if (Listed.empty())
    return -1;
  // The order of the profile items decides, not the order of the list: if the first item names id
  // 7 and the second id 3, a list of ids 3 and 7 gives index 1. An item without its closing
  // bracket ends the search.
  for (size_t Open = CapsuleInfo.find('<'); Open != std::string::npos; Open = CapsuleInfo.find('<', Open + 1)) {
    const size_t Close = CapsuleInfo.find('>', Open + 1);
    if (Close == std::string::npos)
      break;
    const std::string_view Item = std::string_view(CapsuleInfo).substr(Open + 1, Close - Open - 1);
    for (size_t I = 0; I < Listed.size(); ++I)
      if (capsuleLocalName(TempFolder, Host, Listed[I].Id) == Item)
        return int(I);
  }
  return 0;
}

int64_t growingCapsuleLengthMs(uint64_t MovieBytes, uint32_t BitRate) {
  // Rates below 8 also give 0 here and so never reach the division. At 8000000 bits a second,
  // 30000000 bytes give 30000 ms.
  const uint32_t BytesPerSecond = BitRate / 8;
  if (BytesPerSecond == 0)
    return 0;
  // A size the server reports may be anything: no overflow on the way.
  const unsigned __int128 Ms = static_cast<unsigned __int128>(MovieBytes) * 1000 / BytesPerSecond;
  return Ms > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : int64_t(Ms);
}

} // namespace roamview::sheet
