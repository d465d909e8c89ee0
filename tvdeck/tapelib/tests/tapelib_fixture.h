// The recordings database in a machine of its own, open for one client
// window, seen through a database object that puts a removable-medium
// cabinet and a server cabinet behind the real local ones (a test machine
// mounts no media and reaches no server), and can make chosen calls fail.
#pragma once

#include "tvdeck/tapelib/tape_library.h"

#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvdeck::test {

// Cabinet IDs far from the local ones.
inline constexpr DWORD RemovableCabinet = 37000; // drive E
inline constexpr DWORD ServerCabinet = (3u << 16) | 1;

class GroupedDb : public KavoTapeLibraryDb {
public:
  DWORD firstExtTapelib(HWND W, DWORD *ID) override;
  DWORD nextExtTapelib(HWND W, DWORD *ID, DWORD Current) override;
  DWORD firstNetworkTapelib(HWND W, DWORD *ID, DWORD Server) override;
  DWORD nextNetworkTapelib(HWND W, DWORD *ID, DWORD Current, DWORD Server) override;
  DWORD getTapelibInfo(HWND W, DWORD ID, TapelibInfo **Info) override;
  DWORD freeTapelib(HWND W, TapelibInfo *Info) override;
  DWORD serverOfTapelib(HWND W, uint16_t *Server, DWORD Cabinet) override;
  DWORD tapelibDrive(DWORD Cabinet, char *Letter) override;
  DWORD serverOfTape(HWND W, uint16_t *Server, DWORD Tape) override;
  DWORD openTape(HWND W, TapeInfo **Tape, DWORD ID, DWORD Mode) override;

  bool WithRemovable = true, WithServer = true;
  DWORD FailFirstExt = 0;                // the first-item result of the removable group
  std::optional<DWORD> OpenResult;       // in place of the real opening
  std::map<DWORD, uint16_t> ServerTapes; // tape ID -> server number
  int Opens = 0;
};

class TapeLibTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  DWORD newCabinet(const std::string &Name);
  // A recorded tape in Cabinet with some movie data and Index as its index
  // data.
  DWORD newTape(DWORD Cabinet, const std::string &Name, const std::vector<BYTE> &Index = {});
  // The tape opened and closed as a player does (which marks it played),
  // and its last played point set.
  void markPlayed(DWORD Tape, DWORD Point);
  std::vector<std::string> cabinetNames() const;
  std::vector<std::string> tapeNames() const;

  HWND Window = nullptr;
  GroupedDb Db;
  TapeLists Lists;
  std::unique_ptr<CTapeLibrary> Library;
};

} // namespace tvdeck::test
