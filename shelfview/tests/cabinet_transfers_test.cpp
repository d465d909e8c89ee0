// Capsules dropped on a cabinet of the pane: copies and moves between local
// cabinets through the item progress dialog, the end of a run, a cancelled
// run, a drop on the capsule's own cabinet or on a cabinet gone meanwhile,
// and what a server or a removable library refuses.
#include "view_fixture.h"

#include "shelfview/app/cabinet_view.h"
#include "shelfview/app/progress_dialogs.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace shelfview::test {
namespace {

std::string movieOf(HWND Client, DWORD Tape) {
  TapeInfo *Open = nullptr;
  if (KavoOpenTape(Client, &Open, Tape, 0) != 0)
    return {};
  std::string Bytes;
  std::vector<BYTE> Block(65536);
  for (;;) {
    ULONGLONG Read = 0;
    const DWORD Result = KavoReadMovieData(Client, Block.data(), DWORD(Block.size()), 0, &Read, Open);
    Bytes.append(reinterpret_cast<const char *>(Block.data()), size_t(Read));
    if (Result != 0 || Read == 0)
      break;
  }
  KavoCloseTape(Client, Open);
  return Bytes;
}

class CabinetTransferTest : public ViewMachine {
protected:
  void SetUp() override {
    ViewMachine::SetUp();
    if (HasFatalFailure())
      return;
    From = makeCabinet("From");
    To = makeCabinet("To");
    Api->RebuildIndex();
  }
  std::unique_ptr<CIconViewContainer> makeView() {
    auto View = std::make_unique<CIconViewContainer>(*Api, Host);
    EXPECT_TRUE(View->CreateIn(&Parent, CRect(0, 0, 640, 400), 1));
    View->ShowWindow(SW_SHOW);
    View->FillCabinetList(int(From));
    return View;
  }
  // What the drop target does over the cabinet To, for one or several.
  void drop(CIconViewContainer &View, const std::vector<uint32_t> &Tapes, bool Keep) {
    View.SetDropHighlight(FindItemByData(View.CabinetList(), To));
    View.OpenTransferProgress(int(Tapes.size()), Keep);
    if (Tapes.size() == 1)
      View.TransferCapsule(int(Tapes[0]), Keep);
    else
      View.TransferCapsules(Tapes, Keep);
    View.TransferCapsule(-1, Keep);
    View.CloseTransferProgress();
  }
  std::vector<std::string> namesIn(DWORD Cabinet) {
    std::vector<std::string> Names;
    for (int K = 0; K < Api->CountCapsulesInCabinet(Cabinet); ++K)
      Names.push_back(Api->GetCapsuleName(DWORD(Api->GetCapsuleInCabinet(Cabinet, K))));
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  DWORD From = 0, To = 0;
};

TEST_F(CabinetTransferTest, ACopyKeepsTheSourceAndCarriesItsBytesAMoveTakesIt) {
  const std::string Movie(300000, 'm');
  const DWORD Tape = makeTape("Copied", From, 0, 1, Movie);
  Api->RebuildIndex();
  auto View = makeView();
  Parent.Notices.clear();
  drop(*View, {Tape}, true);
  EXPECT_EQ(namesIn(To), (std::vector<std::string>{"Copied"}));
  ASSERT_TRUE(Api->HasCapsule(Tape));
  const DWORD Copy = DWORD(Api->GetCapsuleInCabinet(To, 0));
  EXPECT_NE(Copy, Tape);
  EXPECT_TRUE(movieOf(client(), Copy) == Movie);
  // The end of the run tells the main view and shows the pane's cabinet
  // afresh.
  ASSERT_FALSE(Parent.Notices.empty());
  EXPECT_EQ(Parent.Notices.back(), (std::pair<WPARAM, LPARAM>(0, -3)));
  EXPECT_EQ(View->IconView().GetItemCount(), 1);
  EXPECT_EQ(View->CabinetList().GetItemState(FindItemByData(View->CabinetList(), To), LVIS_DROPHILITED), 0u);
  EXPECT_EQ(View->TransferProgress(), nullptr);

  // A move: the source goes, the cabinet holds it with its bytes.
  drop(*View, {Tape}, false);
  EXPECT_FALSE(Api->HasCapsule(Tape));
  EXPECT_EQ(Api->CountCapsulesInCabinet(From), 0);
  EXPECT_EQ(namesIn(To), (std::vector<std::string>{"Copied", "Copied"}));
  EXPECT_EQ(View->IconView().GetItemCount(), 0);
  for (int K = 0; K < 2; ++K)
    EXPECT_TRUE(movieOf(client(), DWORD(Api->GetCapsuleInCabinet(To, K))) == Movie) << K;
}

TEST_F(CabinetTransferTest, SeveralCapsulesGoTogether) {
  std::vector<uint32_t> Tapes;
  for (const char *Name : {"one", "two", "three"})
    Tapes.push_back(makeTape(Name, From, 0, 1, std::string(5000, Name[0])));
  Api->RebuildIndex();
  auto View = makeView();
  drop(*View, Tapes, true);
  EXPECT_EQ(namesIn(To), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(namesIn(From), (std::vector<std::string>{"one", "three", "two"}));
  drop(*View, Tapes, false);
  EXPECT_EQ(namesIn(From), std::vector<std::string>{});
  EXPECT_EQ(namesIn(To).size(), 6u);
}

TEST_F(CabinetTransferTest, OwnCabinetCancelledRunsAndMissingTargetsLeaveTheSourceAlone) {
  const DWORD Tape = makeTape("Stays", From, 0, 1, std::string(4000, 's'));
  Api->RebuildIndex();
  auto View = makeView();

  // Dropped on its own cabinet: nothing but the end-of-run refresh.
  View->SetDropHighlight(FindItemByData(View->CabinetList(), From));
  View->OpenTransferProgress(1, false);
  View->TransferCapsule(int(Tape), false);
  View->TransferCapsule(-1, false);
  View->CloseTransferProgress();
  EXPECT_EQ(Api->GetCabinetOfCapsule(Tape), int(From));
  EXPECT_EQ(Api->GetCapsuleCount(), 1);

  // No cabinet under the drop: nothing.
  View->SetDropHighlight(-2);
  View->TransferCapsule(int(Tape), true);
  EXPECT_EQ(Api->GetCapsuleCount(), 1);

  // Cancelled: the later calls of the run do nothing, the end included.
  View->SetDropHighlight(FindItemByData(View->CabinetList(), To));
  View->OpenTransferProgress(1, true);
  ASSERT_NE(View->TransferProgress(), nullptr);
  View->TransferProgress()->SendMessage(WM_COMMAND, IDCANCEL, 0);
  Parent.Notices.clear();
  View->TransferCapsule(int(Tape), true);
  View->TransferCapsule(-1, true);
  View->CloseTransferProgress();
  EXPECT_EQ(Api->CountCapsulesInCabinet(To), 0);
  EXPECT_TRUE(Parent.Notices.empty());

  // The target cabinet deleted while the capsule was dragged: the database
  // refuses, the error is shown once, the wait ends and the source stays.
  ASSERT_EQ(KavoDeleteTapelib(client(), To), 0u);
  tavisk::kernel::resetMessageBoxes();
  View->SetDropHighlight(FindItemByData(View->CabinetList(), To));
  View->OpenTransferProgress(1, false);
  View->TransferCapsule(int(Tape), false);
  View->TransferCapsule(-1, false);
  View->CloseTransferProgress();
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_EQ(Api->GetCabinetOfCapsule(Tape), int(From));
  EXPECT_TRUE(movieOf(client(), Tape) == std::string(4000, 's'));
}

TEST_F(CabinetTransferTest, ServersAndRemovableLibrariesRefuseCapsulesInTheirOrder) {
  const DWORD Plain = makeTape("plain", From, 0, 1, std::string(100, 'p'));
  const DWORD List = makeTape("list", From, 1);
  const DWORD Password = makeTape("password", From, 0, 1, std::string(100, 'p'));
  ASSERT_EQ(KavoSetTapePassword(client(), Password, "secret"), 0u);
  const DWORD NoMovie = makeTape("no movie", From);
  ASSERT_EQ(KavoSetTapeStatus(client(), NoMovie, 5), 0u);
  const DWORD Failed = makeTape("failed", From);
  ASSERT_EQ(KavoSetTapeStatus(client(), Failed, 9), 0u);
  const DWORD Recording = makeTape("recording", From);
  ASSERT_EQ(KavoSetTapeStatus(client(), Recording, 2), 0u);
  // A failed recording with a password: the two orders differ.
  const DWORD LockedFailed = makeTape("locked failed", From, 0, 1, std::string(100, 'p'));
  ASSERT_EQ(KavoSetTapePassword(client(), LockedFailed, "secret"), 0u);
  ASSERT_EQ(KavoSetTapeStatus(client(), LockedFailed, 9), 0u);
  Api->RebuildIndex();

  struct Case {
    const char *What;
    DWORD Tape;
    UINT Server, Removable;
  };
  const Case Cases[] = {
      {"plain", Plain, 0, 0},
      {"list", List, ids::RefuseServerList, ids::RefuseRemovableList},
      {"password", Password, ids::RefuseServerPassword, ids::RefuseRemovablePassword},
      {"no movie", NoMovie, ids::RefuseServerNoMovie, ids::RefuseRemovableNoMovie},
      {"failed", Failed, ids::RefuseServerFailed, ids::RefuseRemovableFailed},
      {"recording", Recording, ids::RefuseServerRecording, ids::RefuseRemovableRecording},
      {"failed with a password", LockedFailed, ids::RefuseServerPassword, ids::RefuseRemovableFailed},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(CIconViewContainer::ServerRouteRefusal(*Api, C.Tape), C.Server) << C.What;
    EXPECT_EQ(CIconViewContainer::RemovableRouteRefusal(*Api, C.Tape), C.Removable) << C.What;
  }
  // The routes by where the capsule and the target lie.
  for (int Route = 0; Route <= 8; ++Route) {
    const bool Server = CIconViewContainer::IsServerRoute(Route);
    const bool Removable = CIconViewContainer::IsRemovableRoute(Route);
    EXPECT_FALSE(Server && Removable) << Route;
    EXPECT_EQ(Route == 0, !Server && !Removable) << Route;
  }
}

} // namespace
} // namespace shelfview::test
