// Machine set-up: makes the machine root of this process (TAVISK_ROOT) a
// machine with the suite installed: drives C: and Z:, the suite's registry
// key with its installation values, and the installation data files.
//
// Programs, libraries and resource libraries stay where the build put them
// (the program folder, reached through Z:); what a machine changes (the
// model file's region, the database, the channel table) lives on its own C:.
// Running the set-up again updates the machine and keeps what its users
// chose (the region, the channel table).
//
// Each component installs itself through one function in the table of
// components.cpp; a new component adds one line there.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

#define TAVISK_SETUP_API __attribute__((visibility("default")))

namespace tavisk::setup {

struct Installation {
  std::string ProgramFolder; // suite path of the folder of the built programs and libraries
  std::string InstallFolder; // "INSTALLEDPATH": this machine's installation data files
  std::string DataFolder;    // "VAULTDBPath": the recordings database; the channel table
  // The model this machine is: its region and hardware code in the model
  // file (the card follows the hardware). 0 keeps what the file holds.
  int ModelRegion = 0;
  int ModelHardware = 0;
};

// The model a machine made by tavisk-setup is: its card (the decoder-chip
// variant) hands out the tuning parts the area set-up's scan needs, so a
// first set-up can make a channel table in every region the model offers.
inline constexpr int PersonalMachineHardware = 3;

// The program folder of this build (through Z:) and the usual folders on C:.
TAVISK_SETUP_API Installation defaultInstallation();

// Creates or updates the machine. False with a one-line reason in *Error.
TAVISK_SETUP_API bool setUpMachine(const Installation &Where, std::string *Error);

// The suite's key, "Software\Corvane Corporation\Tavisk".
inline constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";

// Helpers for the components' install functions. Each returns false after
// putting the reason into *Error.
TAVISK_SETUP_API bool setRegString(HKEY Root, const std::string &SubKey, const char *Name,
                                   const std::string &Value, std::string *Error);
TAVISK_SETUP_API bool setRegDword(HKEY Root, const std::string &SubKey, const char *Name, DWORD Value,
                                  std::string *Error);
// Creates a folder and the folders above it (suite path).
TAVISK_SETUP_API bool makeFolder(const std::string &Folder, std::string *Error);
// Copies FileName from the program folder into the installation folder.
TAVISK_SETUP_API bool installFile(const Installation &Where, const char *FileName, std::string *Error);

} // namespace tavisk::setup
