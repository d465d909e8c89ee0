// The import dialog: OK only while the file and the name are both given, an
// exported file set imported under the name typed with its bytes, and a
// file set that is not there leaving the dialog open.
#include "import_machine.h"

#include "shelfview/app/import_dialog.h"
#include "shelfview/res/resource_ids.h"

#include "platform/kernel/testing.h"
#include "platform/user/render.h"
#include "platform/user/testing.h"
#include "tools/testing/ui/image_compare.h"

#include <gtest/gtest.h>

namespace shelfview::test {
namespace {

namespace idt = tavisk::user::testing;

bool importOffered(HWND Dialog) { return IsWindowEnabled(GetDlgItem(Dialog, IDOK)) != FALSE; }

class ImportDialogTest : public ImportMachine {};

TEST_F(ImportDialogTest, AFileSetComesInUnderTheNameTyped) {
  const Bytes Movie = acceptedMovie(200000);
  const DWORD Source = capsuleWith("Evening news", Movie, indexBytes(2));
  // The index is read back from the capsule instead of reusing indexBytes(2), because the database
  // stamps the capsule's identity into it.
  const Bytes Index = indexOf(Source);
  writeFile(exportPath("news.mpg"), Movie);
  writeFile(exportPath("news.ssx"), Index);
  ASSERT_EQ(KavoSaveTapeDBFile(client(), "Evening news", DWORD(Movie.size()), 0, DWORD(Index.size()), 0, Source,
                               exportPath("news.sdb").c_str(), 0),
            0u);
  // The scene index header is derived from that same index, so the four files of the set agree
  // with each other.
  const auto Scenes = CTapeApi::SceneIndexHeaderOf(Index.data(), false);
  writeFile(exportPath("news.scx"), Bytes(Scenes.begin(), Scenes.end()));

  std::vector<bool> Offered;
  // The driver must be queued before DoModal, which does not return until the dialog ends;
  // everything in the lambda runs while the dialog is up.
  idt::queueDialogDriver(WORD(ids::ImportDialog), [&](HWND Dialog) {
    Offered.push_back(importOffered(Dialog));
    SetDlgItemText(Dialog, ids::ImportPathEdit, exportPath("news.mpg").c_str());
    Offered.push_back(importOffered(Dialog));
    SetDlgItemText(Dialog, ids::ImportNameEdit, "Back again");
    Offered.push_back(importOffered(Dialog));
    SetDlgItemText(Dialog, ids::ImportPathEdit, "");
    Offered.push_back(importOffered(Dialog));
    // The golden image is compared with this fixed path showing. No file set was written there, so
    // the real path is put back before OK is sent.
    SetDlgItemText(Dialog, ids::ImportPathEdit, "E:\\Exports\\news.mpg");
    EXPECT_TRUE(tavisk::testing::ui::matchesGolden(*tavisk::ui::renderWindow(Dialog),
                                                    SHELFVIEW_GOLDEN_DIR "/import.png", {8, 40}));
    SetDlgItemText(Dialog, ids::ImportPathEdit, exportPath("news.mpg").c_str());
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
  });
  CImportCapsuleDlg Import(*Api);
  EXPECT_EQ(Import.DoModal(), IDOK);
  // The four readings in order: nothing given, path only, path and name, name only. The last shows
  // that OK is disabled again once a field is emptied.
  EXPECT_EQ(Offered, (std::vector<bool>{false, false, true, false}));
  const DWORD Back = capsuleNamed("Back again");
  ASSERT_NE(Back, 0u);
  EXPECT_TRUE(movieOf(Back) == Movie);
}

TEST_F(ImportDialogTest, AMissingFileSetKeepsTheDialogOpen) {
  bool StillOpen = false;
  idt::queueDialogDriver(WORD(ids::ImportDialog), [&](HWND Dialog) {
    SetDlgItemText(Dialog, ids::ImportPathEdit, exportPath("gone.mpg").c_str());
    SetDlgItemText(Dialog, ids::ImportNameEdit, "Gone");
    // SendMessage returns only after the dialog has handled OK, so StillOpen is read after the
    // import attempt.
    SendMessage(Dialog, WM_COMMAND, IDOK, 0);
    StillOpen = IsWindow(Dialog) && IsWindowVisible(Dialog);
    // Cancel ends the modal loop; the refused import leaves it running, and DoModal would not
    // return without this.
    SendMessage(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  const int Before = capsuleCount();
  CImportCapsuleDlg Import(*Api);
  EXPECT_EQ(Import.DoModal(), IDCANCEL);
  EXPECT_TRUE(StillOpen);
  EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), 1u);
  EXPECT_EQ(capsuleCount(), Before);
}

} // namespace
} // namespace shelfview::test
