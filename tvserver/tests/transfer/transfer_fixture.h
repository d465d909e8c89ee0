// A machine of its own with the recordings database, one server connection
// thread driving the transfer verbs, tapes made with movie and index data,
// and blocking clients of the data ports over real TCP.
#pragma once

#include "connection_thread.h"
#include "data_client.h"

#include "tools/testing/temp_machine_root.h"

#include <memory>
#include <string>
#include <vector>

namespace tvserver::transfertest {

class TransferTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // A movie tape in the default cabinet with the given data, or new and
  // never opened when both are empty; its ID.
  unsigned makeTape(const std::string &Name, const std::vector<uint8_t> &Movie,
                    const std::vector<uint8_t> &Index = {});

  struct Opened {
    int Handle = 0;
    unsigned MoviePort = 0, IndexPort = 0;
  };
  // "ReadOpenTape" / "WriteOpenTape"; Handle 0 when the reply was another.
  Opened open(unsigned TapeID, bool Write = false);
  // Waits until the server accepted the data connections made to the ports
  // of Handle (their notifications arrive on the connection thread).
  bool waitConnected(int Handle, bool Movie = true, bool Index = false, unsigned TimeoutMs = 5000);

  std::vector<std::string> request(VerbHandler Verb, const std::string &Args) {
    return Server->request(Verb, Args);
  }
  std::string line(VerbHandler Verb, const std::string &Args) { return Server->requestLine(Verb, Args); }

  std::unique_ptr<ConnectionThread> Server;
};

} // namespace tvserver::transfertest
