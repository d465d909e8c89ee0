// The process-wide count of live objects, which tests read to find leaks.
#include "platform/com/server.h"

namespace tavisk::com {

static std::atomic<long> LiveObjects{0};

long liveObjects() { return LiveObjects.load(); }
void noteObjectCreated() { ++LiveObjects; }
void noteObjectDestroyed() { --LiveObjects; }

} // namespace tavisk::com
