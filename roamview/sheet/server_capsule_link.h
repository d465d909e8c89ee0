// What the server capsule page needs of the server client and of the
// application: the server's lists and the selected capsule's information,
// the requests (each answered by a completion code posted to the owner
// window as "SequenceStateChangePost"), and the player's state a page sets
// when it plays a capsule. The player's client and application answer it;
// tests script it.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roamview::sheet {

struct CapsuleDetails {
  int32_t Id = 0;
  std::string Name;
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0; // recording date
  int64_t MovieSize = 0, IndexSize = 0;
  int64_t LengthMs = 0;
  int32_t Quality = 0;
  uint16_t ChannelCode = 0;
  std::string ChannelText;
  int64_t AssignedMovieSize = 0, AssignedIndexSize = 0;
  std::string Memo;
};

// What playing a server capsule leaves with the application.
struct ServerPlayChoice {
  std::string SourceName; // "<temporary folder><host> (<id>)"
  bool RecordingNow = false;
  int64_t SavedPosition = 0; // seconds
  int32_t CapsuleId = 0;
  std::string Name;
  int32_t Quality = 0;
  int64_t MovieSize = 0, IndexSize = 0, LengthMs = 0;
};

class ServerCapsuleLink {
public:
  virtual ~ServerCapsuleLink() = default;
  // The client.
  virtual bool isConnected() const = 0;
  virtual uint32_t functionMask() const = 0;
  virtual std::string hostName() const = 0;
  virtual void setOwner(HWND Owner) = 0;
  virtual std::vector<std::string> cabinets() const = 0;
  virtual std::vector<std::string> capsules() const = 0;
  virtual CapsuleDetails capsuleInfo() const = 0;
  virtual bool requestTapeInfo(int32_t Id) = 0;           // 1002
  virtual bool openForPlay(int32_t Id) = 0;               // 1004
  virtual bool deleteCapsule(int32_t Id, bool Whole) = 0; // 1200
  virtual bool copyFromServer(int32_t Id, const std::string &Base) = 0; // 1401
  virtual bool refreshLists() = 0;                        // 1001
  // Disconnects and connects again to the same host (port 3862, without
  // the channel list); false when that fails.
  virtual bool reconnect() = 0;
  virtual void disconnect() = 0;

  // The application.
  virtual std::string tempFolder() const = 0;   // with its trailing backslash
  virtual std::string profileString(const std::string &Entry) const = 0; // "Settings"
  // Where a capsule goes when "DIR0" is empty.
  virtual std::string defaultDestination() const = 0;
  // The short caption and the bit rate of a quality code; nothing when the
  // quality table does not know it.
  virtual std::optional<std::string> qualityCaption(int32_t Quality) const = 0;
  virtual uint32_t qualityBitRate(int32_t Quality) const = 0;
  // The page chose a capsule to play; true when the same one is loaded
  // already (the sheet then simply ends).
  virtual bool choosePlay(const ServerPlayChoice &Choice) = 0;
  // Playing failed: the player forgets its server source.
  virtual void forgetServerSource() = 0;
};

} // namespace roamview::sheet
