#include "schedwiz/wizard_app.h"

#include "schedwiz/wizard_text.h"

#include "common/registry_key.h"
#include "platform/shell/help.h"

namespace schedwiz {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *WizardMutex = "Schedwiz_DLL_is_Already_Running";
constexpr UINT SheetCaption = 3107;

// "RESOURCEPATH" names the suite's resource library; the wizard's lies
// beside it.
std::string folderOf(const std::string &Path) {
  const size_t Slash = Path.find_last_of("\\/");
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// The class library takes dialogs, strings and icons from the wizard's
// library during a call, and from what it did before after it.
class ResourceScope {
public:
  explicit ResourceScope(HMODULE Library) : Before(AfxGetResourceHandle()) {
    if (Library)
      AfxSetResourceHandle(Library);
  }
  ~ResourceScope() { AfxSetResourceHandle(Before); }
  ResourceScope(const ResourceScope &) = delete;
  ResourceScope &operator=(const ResourceScope &) = delete;

private:
  HINSTANCE Before;
};

// The call's mutex tells other programs (the area set-up) that a wizard is
// open; it does not keep a second wizard from opening.
class OpenWizardMark {
public:
  OpenWizardMark() : Mutex(CreateMutex(nullptr, FALSE, WizardMutex)) {}
  ~OpenWizardMark() {
    if (Mutex)
      CloseHandle(Mutex);
  }
  OpenWizardMark(const OpenWizardMark &) = delete;
  OpenWizardMark &operator=(const OpenWizardMark &) = delete;

private:
  HANDLE Mutex;
};

} // namespace

CWizardApp &theWizardApp() {
  static CWizardApp App;
  return App;
}

bool CWizardApp::InitInstance() {
  CRegistryKey Key;
  std::string Resources;
  if (Key.Open(HKEY_LOCAL_MACHINE, SuiteKey) == ERROR_SUCCESS) {
    Key.ReadString("helppath", HelpPath);
    Key.ReadString("RESOURCEPATH", Resources);
  }
  Key.Close();
  HelpPath += ">Default";
  if (!Resources.empty())
    ResourceLibrary = LoadLibrary((folderOf(Resources) + "schedwizres.dll").c_str());
  setTextModule(ResourceLibrary);
  return true;
}

void CWizardApp::ExitInstance() {
  setTextModule(nullptr);
  if (ResourceLibrary)
    FreeLibrary(ResourceLibrary);
  ResourceLibrary = nullptr;
}

void CWizardApp::WinHelp(DWORD_PTR Data, UINT Command) {
  if (Command == 1) // context help
    HtmlHelp(nullptr, HelpPath.c_str(), HH_HELP_CONTEXT, Data & 0xFFFF);
  else
    HtmlHelp(nullptr, HelpPath.c_str(), HH_DISPLAY_TOPIC, 0);
}

int CWizardApp::Run(HWND Parent, const char *ModeText, const char *Argument) {
  OpenWizardMark Mark;
  Call = WizardCall{ModeText, Argument};
  ResourceScope Resources(ResourceLibrary);
  CRwSheet Sheet(SheetCaption, Parent, Call);
  if (!Sheet.Prepare())
    return WizardNotPrepared;
  Sheet.SetWizardMode();
  CurrentSheet = &Sheet;
  const uint32_t Mode = ParseModeLetter(ModeText);
  Sheet.AddModePage();
  Sheet.UsePagesOf(Mode);
  Sheet.SetActivePage(0);
  const INT_PTR Result = Sheet.DoModal();
  CurrentSheet = nullptr;
  Call = WizardCall{};
  return int(Result);
}

} // namespace schedwiz
