// tvdeck: the suite's viewer.
#include "tvdeck/app/rerar_app.h"

namespace {
tvdeck::CRerarApp theApp;
} // namespace

TAVISK_APP_MAIN()
