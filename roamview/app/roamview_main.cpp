// roamview: the network player.
#include "roamview/app/player_app.h"

namespace {
roamview::CPlayerApp theApp;
} // namespace

TAVISK_APP_MAIN()
