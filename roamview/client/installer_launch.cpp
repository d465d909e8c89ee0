#include "roamview/client/installer_launch.h"

#include "platform/kernel/kernel.h"

namespace roamview {

InstallerOutcome OfferDownloadedInstaller(const std::string &Path, const std::function<bool()> &AskToRun,
                                          tavisk::InstallerCheck *Check) {
  // Read-only, and nobody may write it while it is open: what is checked
  // is what runs.
  HANDLE File = CreateFile(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const tavisk::InstallerCheck Result = File == INVALID_HANDLE_VALUE
                                            ? tavisk::InstallerCheck::Unreadable
                                            : tavisk::checkInstallerSignature(File, tavisk::trustedPublisherKeys());
  if (Check)
    *Check = Result;
  if (Result != tavisk::InstallerCheck::Accepted) {
    if (File != INVALID_HANDLE_VALUE)
      CloseHandle(File);
    DeleteFile(Path.c_str());
    return InstallerOutcome::Rejected;
  }
  if (!AskToRun || !AskToRun()) {
    CloseHandle(File);
    return InstallerOutcome::Declined;
  }
  // No arguments: the command line is the program's name alone.
  std::string Line = "\"Installer.exe\"";
  PROCESS_INFORMATION Info{};
  const BOOL Started = CreateProcessFromFile(File, Line.data(), 0, nullptr, nullptr, &Info);
  CloseHandle(File);
  if (!Started)
    return InstallerOutcome::StartFailed;
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  return InstallerOutcome::Started;
}

} // namespace roamview
