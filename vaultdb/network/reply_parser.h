// Reading the server's replies: bytes into lines, and each line of a reply
// into the request it answers and the session's lists and flags. Pure: the
// sockets hand the bytes in, nothing here waits or sends.
#pragma once

#include "common/netline/line_assembler.h"
#include "vaultdb/network/net_request.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What replies fill in the session (the command connection's state).
struct NetReplyState {
  bool LoggedIn = false;
  uint32_t FunctionMask = 0;
  uint32_t ReadBlockSize = 0x80000;
  std::vector<NetTapeListEntry> TapeList;
  std::vector<NetLibListEntry> LibList;
  std::vector<NetReserveListEntry> ReserveList;
};

// The outcome of one reply line.
enum class NetLineOutcome {
  Continue, // the reply goes on
  End,      // the "." line: the reply is complete
};

// Applies one complete line to the request. Once the request has a non-zero
// status its further lines are dropped until the "." line.
NetLineOutcome netProcessReplyLine(NetRequest &Request, NetReplyState &State, std::string_view Line);

// The server's name from a discovery answer, or false when the datagram
// holds nothing after the prefix and its blank. At most 255 characters.
bool netParseDiscoveryAnswer(std::string_view Datagram, std::string &Name);

// After a GetMemo reply: one trailing LF, then one trailing CR go.
void netFinishMemo(std::string &Memo);

// The refusal texts of the library's string table that replies are compared with.
namespace netreply {
inline constexpr std::string_view NoDiskSpace = "Not enough disk space  for timer recording";                  // 1001
inline constexpr std::string_view CannotDelete = "Cannot delete the specified Video Capsules";               // 1002
inline constexpr std::string_view Overlapped =
    "Timer recording to register is overlapped with the registered timer  recorging.";                       // 1003
inline constexpr std::string_view SameName = "The same name  Video Capsules already exists.";                // 1004
inline constexpr std::string_view RecordingComing = "Cannot delete Video Capsules which the recording start is coming."; // 1005
inline constexpr std::string_view NearStart = "Cannot register timer recording which is near the recording start.";    // 1006
inline constexpr std::string_view StartPassed =
    "Cannot register timer recording which passed over the recording start time.";                           // 1007
} // namespace netreply
