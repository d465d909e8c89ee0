// schedmgr: the resident timer recording manager.
#include "schedmgr/app/schedmgr_app.h"

namespace {
schedmgr::CSchedmgrApp theApp;
} // namespace

TAVISK_APP_MAIN()
