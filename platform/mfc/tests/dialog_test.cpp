// CDialog with data exchange: values into the controls at start, back out
// on OK, checks that keep the dialog open with the focus on the culprit.
#include "platform/kernel/testing.h"
#include "platform/mfc/mfc.h"
#include "platform/mfc/tests/mfc_res.h"
#include "platform/user/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace uit = tavisk::user::testing;
namespace kt = tavisk::kernel;

// Runs a dialog whose members and controls are tied together by one DoDataExchange, and checks the
// traffic in both directions. The modal tests queue a driver callback before DoModal; it runs
// while the dialog is up, plays the user's part, and ends the dialog so that DoModal can return.
// Results are then read from the members, from variables the callback captured by reference, and
// from the record of message boxes, which the fixture empties before a test begins. The last test
// leaves the driver out and works on a modeless dialog directly.
class DataDialog : public CDialog {
public:
  DataDialog() : CDialog(IDD_DATA) {}

  CString Name = "Ada";
  UINT Port = 80;
  double Rate = 2.5;
  int Count = -3;
  // The third check state, so the exchange has to carry more than on and off.
  int Remember = BST_INDETERMINATE;
  int Distance = 1;
  int Kind = 2;
  CString Host = "beta";
  int ListIndex = 1;
  CEdit OtherEdit;
  std::vector<std::string> Events;

protected:
  // The rows are added before the base call because that call makes the first exchange: Kind = 2
  // can only select "two" once three rows exist.
  BOOL OnInitDialog() override {
    for (const char *Item : {"zero", "one", "two"}) {
      SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
      SendDlgItemMessage(IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
    }
    for (const char *Item : {"alpha", "beta"})
      SendDlgItemMessage(IDC_HOST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item));
    return CDialog::OnInitDialog();
  }
  // One body serves both directions: pDX says whether members go to controls or controls to
  // members. A DDV line checks the member that the DDX line before it has just moved, so the two
  // stay together in this order.
  void DoDataExchange(CDataExchange *pDX) override {
    DDX_Text(pDX, IDC_NAME, Name);
    // On the way in this also sets the edit's text limit to 10, which the driver reads back with
    // EM_GETLIMITTEXT.
    DDV_MaxChars(pDX, Name, 10);
    DDX_Text(pDX, IDC_PORT, Port);
    DDV_MinMaxUInt(pDX, Port, 1, 65535);
    DDX_Text(pDX, IDC_RATE, Rate);
    DDX_Text(pDX, IDC_COUNT, Count);
    DDV_MinMaxInt(pDX, Count, -10, 10);
    DDX_Check(pDX, IDC_REMEMBER, Remember);
    // Names the first button of the group; Distance is the zero-based position from there, so 1
    // checks IDC_MIDDLE and 2 stands for IDC_FAR.
    DDX_Radio(pDX, IDC_NEAR, Distance);
    DDX_CBIndex(pDX, IDC_KIND, Kind);
    DDX_CBString(pDX, IDC_HOST, Host);
    DDX_LBIndex(pDX, IDC_LIST, ListIndex);
    // Binds OtherEdit to the control's window rather than copying a value, which is why the driver
    // can call OtherEdit.SetWindowText while the dialog runs.
    DDX_Control(pDX, IDC_OTHER, OtherEdit);
  }
  afx_msg void OnOtherChange() { Events.push_back("other change"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DataDialog, CDialog)
  ON_EN_CHANGE(IDC_OTHER, &DataDialog::OnOtherChange)
END_MESSAGE_MAP()

std::string itemText(HWND Dialog, int Id) {
  // Zero-filled, so a failed read gives an empty string; text beyond 63 characters is cut.
  char Text[64] = {};
  GetDlgItemText(Dialog, Id, Text, sizeof(Text));
  return Text;
}

// Sends instead of posting, so the exchange and its checks have finished when this returns and the
// caller can look at the outcome at once.
void pressOk(HWND Dialog) {
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
              reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDOK)));
}

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    kt::resetMessageBoxes();
    uit::takeShownDialogs();
  }
};

TEST_F(DialogTest, ValuesGoIntoTheControlsAndComeBackOnOk) {
  DataDialog Dialog;
  std::vector<std::string> Shown;
  uit::queueDialogDriver(IDD_DATA, [&](HWND D) {
    Shown = {itemText(D, IDC_NAME), itemText(D, IDC_PORT), itemText(D, IDC_RATE),
             itemText(D, IDC_COUNT), itemText(D, IDC_HOST)};
    EXPECT_EQ(IsDlgButtonChecked(D, IDC_REMEMBER), static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_EQ(IsDlgButtonChecked(D, IDC_MIDDLE), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessage(D, IDC_KIND, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessage(D, IDC_LIST, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendDlgItemMessage(D, IDC_NAME, EM_GETLIMITTEXT, 0, 0), 10) << "DDV_MaxChars";
    EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(D, IDC_OTHER)), &Dialog.OtherEdit);

    SetDlgItemText(D, IDC_NAME, "Grace");
    // Blanks around a number are accepted: Port becomes 8080.
    SetDlgItemText(D, IDC_PORT, " 8080 ");
    SetDlgItemText(D, IDC_RATE, "0.125");
    // Exactly the lower bound, which shows that the range includes its ends.
    SetDlgItemText(D, IDC_COUNT, "-10");
    CheckDlgButton(D, IDC_REMEMBER, BST_CHECKED);
    CheckRadioButton(D, IDC_NEAR, IDC_FAR, IDC_FAR);
    SendDlgItemMessage(D, IDC_KIND, CB_SETCURSEL, 0, 0);
    SetDlgItemText(D, IDC_HOST, "gamma"); // typed, not in the list
    SendDlgItemMessage(D, IDC_LIST, LB_SETCURSEL, 2, 0);
    Dialog.OtherEdit.SetWindowText("x"); // the bound control's notice reaches the map
    pressOk(D);
  });
  EXPECT_EQ(Dialog.DoModal(), IDOK);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Ada", "80", "2.5", "-3", "beta"}));
  EXPECT_EQ(Dialog.Name, "Grace");
  EXPECT_EQ(Dialog.Port, 8080u);
  EXPECT_DOUBLE_EQ(Dialog.Rate, 0.125);
  EXPECT_EQ(Dialog.Count, -10);
  EXPECT_EQ(Dialog.Remember, BST_CHECKED);
  EXPECT_EQ(Dialog.Distance, 2);
  EXPECT_EQ(Dialog.Kind, 0);
  EXPECT_EQ(Dialog.Host, "gamma");
  EXPECT_EQ(Dialog.ListIndex, 2);
  EXPECT_EQ(Dialog.Events, (std::vector<std::string>{"other change"}));
  EXPECT_EQ(Dialog.m_hWnd, nullptr) << "the object lets go of the dialog it ran";
  EXPECT_EQ(Dialog.OtherEdit.m_hWnd, nullptr);
}

TEST_F(DialogTest, AFailedCheckKeepsTheDialogOpenWithTheFocusOnTheField) {
  struct Case {
    int Field;
    const char *Text;
    const char *Message;
  };
  // Text that does not parse fails in DDX, before the range check: "-1" and "99999999999" do not
  // fit a UINT, while "70000" parses and fails in DDV. "11" and the eleven characters of "eleven
  // char" are one past their limits.
  const Case Cases[] = {
      {IDC_PORT, "70000", "Please enter an integer between 1 and 65535."},
      {IDC_PORT, "-1", "Please enter a positive integer."},
      {IDC_PORT, "99999999999", "Please enter a positive integer."},
      {IDC_COUNT, "12x", "Please enter an integer."},
      {IDC_COUNT, "11", "Please enter an integer between -10 and 10."},
      {IDC_RATE, "fast", "Please enter a number."},
      {IDC_NAME, "eleven char", "Enter no more than 10 characters."},
  };
  for (const Case &C : Cases) {
    // A new dialog per case, so the other fields hold valid starting values and only the field
    // under test can fail.
    DataDialog Dialog;
    bool StayedOpen = false;
    HWND Focus = nullptr, Field = nullptr;
    uit::queueDialogDriver(IDD_DATA, [&](HWND D) {
      SetDlgItemText(D, C.Field, C.Text);
      pressOk(D);
      // State is captured before the cancel below, which ends the dialog and would change the
      // answers.
      StayedOpen = IsWindow(D) && IsWindowVisible(D);
      Focus = GetFocus();
      Field = GetDlgItem(D, C.Field);
      SendMessage(D, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Dialog.DoModal(), IDCANCEL) << C.Text;
    EXPECT_TRUE(StayedOpen) << C.Text;
    EXPECT_EQ(Focus, Field) << C.Text;
    std::vector<kt::ShownMessageBox> Boxes = kt::takeShownMessageBoxes();
    // One box means the exchange stopped at the first failure; the assertion also guards the
    // indexing below.
    ASSERT_EQ(Boxes.size(), 1u) << C.Text;
    EXPECT_EQ(Boxes[0].Text, C.Message);
    EXPECT_EQ(Boxes[0].Type & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
}

TEST_F(DialogTest, ModelessDialogsAndMissingTemplates) {
  DataDialog Modeless;
  ASSERT_TRUE(Modeless.Create(IDD_DATA));
  ASSERT_NE(Modeless.m_hWnd, nullptr);
  EXPECT_EQ(Modeless.GetDlgItem(IDC_PORT)->GetDlgCtrlID(), IDC_PORT);
  CString Port;
  Modeless.GetDlgItemText(IDC_PORT, Port);
  EXPECT_EQ(Port, "80") << "OnInitDialog ran";
  Modeless.GotoDlgCtrl(Modeless.GetDlgItem(IDC_COUNT));
  EXPECT_EQ(GetFocus(), ::GetDlgItem(Modeless.m_hWnd, IDC_COUNT));
  // Moves on in tab order, so this relies on IDC_REMEMBER following IDC_COUNT in the template.
  Modeless.NextDlgCtrl();
  EXPECT_EQ(GetFocus(), ::GetDlgItem(Modeless.m_hWnd, IDC_REMEMBER));
  Modeless.DestroyWindow();
  EXPECT_EQ(Modeless.m_hWnd, nullptr);

  CDialog Missing(999);
  // Cleared so that the code read below must come from the failed DoModal.
  SetLastError(0);
  EXPECT_EQ(Missing.DoModal(), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_FALSE(Missing.Create(999));
  EXPECT_EQ(Missing.m_hWnd, nullptr);
}

} // namespace
