// A machine of the test's own for the wizard's model: the database opened
// by a window of this thread as the sheet opens it (client type 3), the
// wizard's resource library as the source of its texts, a channel table as
// the area set-up writes one, and the test clock on a fixed local time.
#pragma once

#include "schedwiz/channel_list.h"
#include "schedwiz/reservation_book.h"
#include "schedwiz/wiz_time.h"
#include "schedwiz/wizard_state.h"

#include "tools/testing/temp_machine_root.h"

#include <memory>
#include <string>

namespace schedwiz::test {

// Two terrestrial channels with station aliases (the second with
// full-width letters), a cable channel and the rear input.
extern const char *const AreaChannelTable;

class WizardMachine : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the machine's clock (every process of the root reads it).
  void setClock(const WizTime &Local);
  void writeChannelTable(const std::string &Lines);
  // The list built from the machine's table and hardware.
  void loadChannels(bool Japan = false);

  // A stored reservation made straight through the database: a tape in
  // the default cabinet and its reservation (DayField in the database's
  // order). Its ID, or 0.
  DWORD storeDirect(const WizTime &Start, const WizTime &End, DWORD Type = 0, DWORD DayField = 0,
                    const std::string &Name = "", DWORD Channel = 1, const std::string &Caption = "Channel 1");

  HWND Db = nullptr;
  HMODULE Texts = nullptr;
  WizardState State;
  CChannelList Channels;
  std::unique_ptr<ReservationBook> Book;
  int Serial = 0;
};

} // namespace schedwiz::test
