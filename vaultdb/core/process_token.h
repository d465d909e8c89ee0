// Whether another process of the database still lives. Each process that
// writes tapes holds a named mutex of its own, under a name nobody else
// takes, on a thread that lives as long as the process; another process
// that opens the mutex and finds it free or abandoned knows that the
// process is gone, however it ended. The platform tells an abandoned mutex
// from a held one by its owner thread, so the token needs a thread of its
// own: a thread that opened a tape may end while the process goes on.
#pragma once

#include <string>

namespace vaultdb {

// This process's token name, made and held on first use; empty when the
// token could not be made (the process then counts as alive for others as
// long as they find nothing better).
const std::string &processToken();

enum class Liveness { Alive, Gone };

// Alive while the process that made Token holds it (or when Token is this
// process's own); Gone when its mutex is free, abandoned or no longer there.
Liveness tokenLiveness(const std::string &Token);

} // namespace vaultdb
