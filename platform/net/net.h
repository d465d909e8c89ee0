// The net family's umbrella header: stream and datagram sockets, event
// notification through window messages, the class library's socket classes
// and the computer's name.
#pragma once

#include "platform/net/sockets.h"
#include "platform/net/async_socket.h"
#include "platform/net/computer_name.h"
