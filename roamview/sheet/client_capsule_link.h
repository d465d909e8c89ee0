// The server capsule page's link over the player's server client: the
// client's lists, capsule information and requests, with what belongs to
// the application (its folders, profile, quality table, play request and
// the reconnection with the password it keeps) handed to the application.
#pragma once

#include "roamview/client/server_socket.h"
#include "roamview/sheet/reserve_server_link.h"
#include "roamview/sheet/server_capsule_link.h"

namespace roamview::sheet {

// The application's part of ServerCapsuleLink.
class ServerPageApp {
public:
  virtual ~ServerPageApp() = default;
  virtual std::string tempFolder() const = 0;
  virtual std::string profileString(const std::string &Entry) const = 0;
  virtual std::string defaultDestination() const = 0;
  virtual std::optional<std::string> qualityCaption(int32_t Quality) const = 0;
  virtual uint32_t qualityBitRate(int32_t Quality) const = 0;
  virtual bool choosePlay(const ServerPlayChoice &Choice) = 0;
  virtual void forgetServerSource() = 0;
  virtual bool reconnect() = 0;
};

// Keeps no state of its own: each call goes either to the client or to the application. The
// references are borrowed, so both objects must outlive the link.
class ClientCapsuleLink : public ServerCapsuleLink {
public:
  ClientCapsuleLink(roamview::CServerSocket &Client, ServerPageApp &App) : Client(Client), App(App) {}

  // The client answers with BOOL, where any non-zero value counts as true; comparing with FALSE
  // gives a proper bool here and in the calls below.
  bool isConnected() const override { return Client.IsConnected() != FALSE; }
  uint32_t functionMask() const override { return Client.functionMask(); }
  std::string hostName() const override { return Client.GetHost(); }
  // ClientReserveLink makes the same call. When both links are over one client, the owner is
  // therefore not kept per link, and a page has to set it for itself.
  void setOwner(HWND Owner) override { Client.SetOwner(Owner); }
  // Returned by value, as are the capsules: a list taken earlier does not follow a later refresh.
  std::vector<std::string> cabinets() const override { return Client.cabinets(); }
  std::vector<std::string> capsules() const override { return Client.capsules(); }
  // Takes no Id and gives what the client holds at that moment, so the Id in the result is what
  // tells which capsule it describes.
  CapsuleDetails capsuleInfo() const override;
  bool requestTapeInfo(int32_t Id) override { return Client.RequestTapeInfo(Id) != FALSE; }
  bool openForPlay(int32_t Id) override { return Client.OpenForPlay(Id) != FALSE; }
  bool deleteCapsule(int32_t Id, bool Whole) override { return Client.DeleteCapsule(Id, Whole) != FALSE; }
  bool copyFromServer(int32_t Id, const std::string &Base) override { return Client.CopyFromServer(Id, Base) != FALSE; }
  bool refreshLists() override { return Client.RefreshLists() != FALSE; }
  // Goes through the application, while disconnect goes straight to the client.
  bool reconnect() override { return App.reconnect(); }
  void disconnect() override { Client.Disconnect(); }

  // From here on the application answers; none of these calls touches the client directly.
  std::string tempFolder() const override { return App.tempFolder(); }
  std::string profileString(const std::string &Entry) const override { return App.profileString(Entry); }
  std::string defaultDestination() const override { return App.defaultDestination(); }
  std::optional<std::string> qualityCaption(int32_t Q) const override { return App.qualityCaption(Q); }
  uint32_t qualityBitRate(int32_t Q) const override { return App.qualityBitRate(Q); }
  bool choosePlay(const ServerPlayChoice &Choice) override { return App.choosePlay(Choice); }
  void forgetServerSource() override { App.forgetServerSource(); }

private:
  roamview::CServerSocket &Client;
  ServerPageApp &App;
};

// A capsule's information as the client holds it.
CapsuleDetails capsuleDetailsOf(const roamview::ServerCapsuleInfo &Info);

// The timer-recording pages' link over the same client.
class ClientReserveLink : public ServerReserveLink {
public:
  explicit ClientReserveLink(roamview::CServerSocket &Client) : Client(Client) {}
  bool isConnected() const override { return Client.IsConnected() != FALSE; }
  // The client tests the bits here, whereas the capsule link hands out the whole mask and leaves
  // the test to its caller.
  bool hasFunction(uint32_t Bits) const override { return Client.HasFunction(Bits) != FALSE; }
  std::string hostName() const override { return Client.GetHost(); }
  void setOwner(HWND Owner) override { Client.SetOwner(Owner); }
  void loadChannelCache() override { Client.LoadChannelCache(""); }
  bool forwardReservation(const ReserveRecord &Record) override;
  bool requestReserveList() override { return Client.RequestReserveList() != FALSE; }
  std::vector<std::string> reservations() const override { return Client.reservations(); }
  bool requestTapeInfo(int32_t Id) override { return Client.RequestTapeInfo(Id) != FALSE; }
  // Uses the same conversion as the capsule link, so both kinds of page see the same field
  // mapping.
  CapsuleDetails capsuleInfo() const override { return capsuleDetailsOf(Client.capsuleInfo()); }
  bool deleteCapsule(int32_t Id, bool Whole) override { return Client.DeleteCapsule(Id, Whole) != FALSE; }
  std::string lastDeleteError() const override { return Client.lastDeleteError(); }

private:
  // Not owned; it has to outlive this link as well.
  roamview::CServerSocket &Client;
};

} // namespace roamview::sheet
