// The test process as another computer of the network. The server takes a
// peer at its own address or at 127.0.0.1 for itself and logs it in without
// a token; every other peer must show the token computed from the server key
// and the address the server sees. The database's network client chooses no
// local address (the host does, and on the loopback it picks 127.0.0.1), so
// while a source address is set here, every TCP connection that this process
// opens leaves from that address: a socket bound to any address is bound to
// it instead, and one not bound at all is bound to it before it connects to
// the loopback network. The client then computes its token from 127.0.0.2, as a client on
// another computer computes it from its own address.
//
// The hooks replace the C library's bind() and connect() for the whole test
// program (the program is linked with its symbols exported, so the
// platform's socket library calls these); with no address set they only
// pass the call on.
#pragma once

namespace tvserver::test {

// Dotted = "127.0.0.2" (any address of the loopback network), or null to let
// the host choose again.
void setPeerSourceAddress(const char *Dotted);

} // namespace tvserver::test
