// shelfview: the library explorer.
#include "shelfview/app/explorer_app.h"

namespace {
shelfview::CExplorerApp theApp;
} // namespace

TAVISK_APP_MAIN()
