// One connect of the network client to the real server with Tapes tapes,
// timed; prints "tapes seconds listed make-seconds direct-ms-per-tape" (the
// last: the same requests without the client library) and returns 0 when
// every tape was listed. BinDir is the build's program folder (host path).
#pragma once

int runServerWalk(int Tapes, const char *BinDir);
