// The connection's installer data port ("GetNimbelInstaller").
// (Stand-in until the information verbs are built.)
#pragma once

namespace tvserver {

class InstallerState {};

} // namespace tvserver
