// tvserver: the network server of the recordings database.
#include "tvserver/app/app_state.h"
#include "tvserver/app/srv_app.h"

#include "platform/kernel/kernel.h"

int main() {
  TaviskAttachLinkedLibraries();

  {
    // The application object takes the session ticket first and releases it
    // last, after a restart was started, so the new instance finds the
    // ticket held in its own session.
    tvserver::CSrvApp App;
    SetLastError(ERROR_SUCCESS);
    HANDLE Instance = CreateMutex(nullptr, TRUE, tvserver::InstanceKey);
    const bool SecondInstance = Instance && GetLastError() == ERROR_ALREADY_EXISTS;

    App.InitInstance(GetCommandLine(), SecondInstance);
    App.ExitInstance();

    if (Instance)
      CloseHandle(Instance);
    if (App.restartAtExit())
      tvserver::restartProgram(App.restartPath());
  }
  return 0;
}
