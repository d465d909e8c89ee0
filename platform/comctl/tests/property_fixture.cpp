/*
 * Gives property page tests an owner window and a resource library, and records as text what the
 * pages are told. pageFor stores the address of a PageScript in the page's lParam; loggingPageProc
 * fetches it at WM_INITDIALOG, keeps it in the window, then logs each notification to the one
 * shared list and answers from the script. The script is read anew each time, so a test may change
 * an answer while the sheet is open, and it must outlive the page.
 */
#include "property_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/user/testing.h"

namespace comctl_test {

// One list serves the whole program, so SetUp empties it before each test.
std::vector<std::string> &events() {
  static std::vector<std::string> Log;
  return Log;
}

std::string codeName(UINT Code) {
  switch (Code) {
  case PSN_SETACTIVE: return "setactive";
  case PSN_KILLACTIVE: return "killactive";
  case PSN_APPLY: return "apply";
  case PSN_RESET: return "reset";
  case PSN_HELP: return "help";
  case PSN_WIZBACK: return "wizback";
  case PSN_WIZNEXT: return "wiznext";
  case PSN_WIZFINISH: return "wizfinish";
  case PSN_QUERYCANCEL: return "querycancel";
  // Notification codes are small negative numbers held in a UINT; the cast makes NM_CLICK read
  // "code-2" rather than a huge number.
  default: return "code" + std::to_string(static_cast<int>(Code));
  }
}

INT_PTR CALLBACK loggingPageProc(HWND Page, UINT Message, WPARAM W, LPARAM L) {
  // Null until WM_INITDIALOG has stored the script, which is why the cases below test it.
  auto *Script = reinterpret_cast<PageScript *>(GetWindowLongPtr(Page, DWLP_USER));
  switch (Message) {
  case WM_INITDIALOG: {
    // A property page gets its whole PROPSHEETPAGE here, not the bare lParam.
    const auto *Sheet = reinterpret_cast<const PROPSHEETPAGE *>(L);
    Script = reinterpret_cast<PageScript *>(Sheet->lParam);
    SetWindowLongPtr(Page, DWLP_USER, reinterpret_cast<LONG_PTR>(Script));
    events().push_back(Script->Name + ":init");
    return TRUE;
  }
  case WM_NOTIFY: {
    if (!Script)
      return FALSE;
    const auto *Note = reinterpret_cast<const PSHNOTIFY *>(L);
    std::string Event = Script->Name + ":" + codeName(Note->hdr.code);
    if (Note->hdr.code == PSN_APPLY)
      Event += "(" + std::to_string(Note->lParam) + ")";
    events().push_back(Event);
    LRESULT Answer = 0;
    switch (Note->hdr.code) {
    case PSN_SETACTIVE:
      // The page is a child of the sheet, so its parent is the window that takes the button flags.
      if (Script->WizardButtons)
        SendMessage(GetParent(Page), PSM_SETWIZBUTTONS, 0, Script->WizardButtons);
      Answer = Script->OnSetActive;
      break;
    case PSN_KILLACTIVE: Answer = Script->OnKillActive; break;
    case PSN_APPLY: Answer = Script->OnApply; break;
    case PSN_WIZNEXT: Answer = Script->OnWizNext; break;
    case PSN_WIZBACK: Answer = Script->OnWizBack; break;
    case PSN_WIZFINISH: Answer = Script->OnWizFinish; break;
    case PSN_QUERYCANCEL: Answer = Script->OnQueryCancel; break;
    default: break;
    }
    // A dialog procedure's own return value only says that the message was handled; the sheet
    // reads the answer from DWLP_MSGRESULT.
    SetWindowLongPtr(Page, DWLP_MSGRESULT, Answer);
    return TRUE;
  }
  case PSM_QUERYSIBLINGS:
    if (!Script)
      return FALSE;
    events().push_back(Script->Name + ":siblings");
    SetWindowLongPtr(Page, DWLP_MSGRESULT, Script->OnQuerySiblings);
    return TRUE;
  default:
    return FALSE;
  }
}

PROPSHEETPAGE pageFor(HMODULE Module, int Id, PageScript &Script) {
  PROPSHEETPAGE Page{};
  Page.dwSize = sizeof Page;
  Page.hInstance = Module;
  Page.pszTemplate = MAKEINTRESOURCE(Id);
  Page.pfnDlgProc = loggingPageProc;
  Page.lParam = reinterpret_cast<LPARAM>(&Script);
  return Page;
}

void PropertyFixture::SetUp() {
  Module = LoadLibrary("Z:" COMCTL_HELPER_DIR "/property_res.dll");
  ASSERT_NE(Module, nullptr) << GetLastError();
  InitCommonControls();
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "SheetOwner";
  RegisterClass(&Class);
  Owner = CreateWindow("SheetOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                       nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(Owner, nullptr);
  events().clear();
  tavisk::user::testing::takeShownDialogs();
}

void PropertyFixture::TearDown() {
  // An owned sheet still open goes with its owner, so this comes before the library with the page
  // templates is freed.
  DestroyWindow(Owner);
  FreeLibrary(Module);
}

} // namespace comctl_test
