// Texts the catalogue gives to what it makes itself: the default cabinet of
// folder 1, the label of folder 1 and the label of the demo folder.
#pragma once

#include "platform/kernel/types.h"

namespace vaultdb {

enum CatalogueText : DWORD {
  TextDefaultCabinet = 20211,
  TextFirstFolderLabel = 20212,
  TextDemoFolderLabel = 20213,
};

const char *catalogueText(CatalogueText Id);

} // namespace vaultdb
