// What becomes of a downloaded installer: it is checked for the signature
// of a publisher this computer trusts and started only then, from the same
// open file that was checked (no moment between the check and the start in
// which the file could be swapped). One that fails the check is deleted.
#pragma once

#include "common/installer_signature.h"

#include <functional>
#include <string>

namespace roamview {

enum class InstallerOutcome {
  Started,     // accepted, the user agreed, the process runs
  Declined,    // accepted, the user did not want it now (the file stays)
  Rejected,    // no or a wrong signature: the file is deleted
  StartFailed, // accepted and agreed, but it would not start
};

// Path is the saved installer. AskToRun is asked only for an accepted one
// (the player's question whether to exit and install now).
InstallerOutcome OfferDownloadedInstaller(const std::string &Path, const std::function<bool()> &AskToRun,
                                          tavisk::InstallerCheck *Check = nullptr);

} // namespace roamview
