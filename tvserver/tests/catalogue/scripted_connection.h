// A connection without a socket: the verbs' replies and log lines are
// collected for the test to compare. Its database client is a hidden
// window registered as the network server registers each connection.
#pragma once

#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/installer_sender.h"
#include "tvserver/connection.h"
#include "tvserver/transfer/transfer_state.h"
#include "tvserver/verbs.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <memory>

#include <string>
#include <vector>

namespace tvserver::test {

using Lines = std::vector<std::string>;

class ScriptedConnection : public Connection {
public:
  explicit ScriptedConnection(HWND Window) : Window(Window) {}

  void sendLine(std::string_view Text) override { Sent.emplace_back(Text); }
  void argumentError(ArgumentError Kind) override;
  void databaseError(uint32_t Code) override;
  void writeError(uint32_t Code) override;
  void log(std::string_view Text) override { Logged.emplace_back(Text); }
  HWND databaseClient() const override { return Window; }
  uint32_t peerAddress() const override { return 0x7F000001; }
  bool loggedIn() const override { return true; }
  TransferState &transfer() override { return Transfer; }
  CatalogueState &catalogue() override { return Catalogue; }
  InstallerState &installer() override { return Installer; }

  // Runs one verb and returns the lines it sent.
  Lines run(VerbHandler Verb, const char *Args = "");

  Lines Sent;
  Lines Logged;

private:
  HWND Window;
  TransferState Transfer;
  CatalogueState Catalogue;
  InstallerState Installer;
};

// A machine of its own with the suite installed, the linked libraries
// attached (after the root exists, as a program attaches them first
// thing) and one connection registered with the database.
class CatalogueTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs before the linked libraries are attached (and the quality
  // tables read): a test may change the installed files here.
  virtual void beforeAttach() {}

  // The wall clock stands still at FixedClock (UTC) for the whole test,
  // so dates the database stamps are known; advance() moves it.
  static constexpr int64_t FixedUnixSeconds = 1773133200; // 2026-03-10 09:00:00 UTC
  void advance(int64_t Seconds);
  // The local time of the fixed clock moved by Seconds.
  static KavoDateParts localAt(int64_t Seconds);

  // A second connection of the same server, registered the same way.
  HWND newClientWindow();

  // Creates a tape through the verb and returns its ID (0 on failure).
  uint32_t createTape(ScriptedConnection &On, const std::string &Args);
  // Writes Text as a suite file.
  static void writeSuiteFile(const std::string &Path, const std::string &Text);
  // Sets a text value of the suite's registry key.
  static void setSuiteString(const char *Name, const std::string &Value);

  int64_t ClockSeconds = FixedUnixSeconds;
  HWND Window = nullptr;
  std::vector<HWND> Extra;
  std::unique_ptr<ScriptedConnection> C;
};

} // namespace tvserver::test
