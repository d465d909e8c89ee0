// Texts the catalogue gives to what it makes itself: the default cabinet of
// folder 1, the label of folder 1 and the label of the demo folder. They lie
// in the suite's resource library, the library named by the registry value
// "RESOURCEPATH" (machine key first, then the user's), which is loaded once
// per process and kept for its life.
#pragma once

#include "platform/kernel/types.h"

#include <string>

namespace vaultdb {

enum CatalogueText : DWORD {
  TextDefaultCabinet = 20211,
  TextFirstFolderLabel = 20212,
  TextDemoFolderLabel = 20213,
};

// The text into Text; KAVO_E_RESOURCE_LIBRARY when the resource library
// cannot be loaded or lacks the text (Text is then left empty).
DWORD catalogueText(CatalogueText Id, std::string &Text);

// A string value of the suite's key "Software\Corvane Corporation\Tavisk",
// the machine's first, then the user's (the installation's own paths:
// "RESOURCEPATH", "DemoPath"); empty when neither holds a non-empty string.
std::string machineFirstSetting(const char *Name);

// Forgets the loaded library, so that the next text reads "RESOURCEPATH"
// again. The library itself stays loaded: texts read from it may be in use.
void resetCatalogueTextsForTests();

} // namespace vaultdb
