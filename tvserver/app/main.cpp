// tvserver: the network server of the recordings database.
#include "platform/kernel/kernel.h"

int main(int argc, char **argv) {
  TaviskAttachLinkedLibraries();
  return 0;
}
