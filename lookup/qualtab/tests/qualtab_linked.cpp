// A program linked with qualtab: it runs the load hooks of its libraries
// first thing, as the suite's programs do, then ends with the number of
// quality rows.
#include "lookup/qualtab/qualtab.h"

#include "platform/kernel/kernel.h"

int main() {
  TaviskAttachLinkedLibraries();
  return QualtabGetTapeQualityNum();
}
