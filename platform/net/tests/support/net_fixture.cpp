/*
 * Gives the tests a message-only window that hands its messages to a C++ object, and small
 * builders for loopback sockets. The window finds its object through a pointer stored in its user
 * data, so messages count only once the constructor has stored it. The socket helpers bind to port
 * 0 and then ask boundPort which port the system chose.
 */
#include "support/net_fixture.h"

#include "platform/kernel/testing/temp_root.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace tavisk::net::test {

namespace {
// The machine root of this test program, made before anything of the
// platform runs.
[[maybe_unused]] const std::string &Root = kernel::test::programTempRoot("tavisk-net");

const char RecordingClass[] = "NetTestRecorder";
} // namespace

RecordingWindow::RecordingWindow() {
  WNDCLASS Class{};
  Class.lpfnWndProc = proc;
  Class.lpszClassName = RecordingClass;
  RegisterClass(&Class); // fails harmlessly when registered already
  Window = CreateWindowEx(0, RecordingClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                          nullptr);
  // Messages sent during CreateWindowEx arrive before this pointer is set; proc finds null and
  // leaves them to DefWindowProc.
  SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RecordingWindow::~RecordingWindow() {
  if (Window)
    DestroyWindow(Window);
}

LRESULT CALLBACK RecordingWindow::proc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  auto *Self = reinterpret_cast<RecordingWindow *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  if (!Self || Message < WM_USER)
    return DefWindowProc(Window, Message, W, L);
  MSG M{Window, Message, W, L, 0, {0, 0}};
  // Recorded first, so OnMessage already finds the message in Messages.
  Self->Messages.push_back(M);
  if (Self->OnMessage)
    Self->OnMessage(M);
  return 0;
}

sockaddr_in loopback(USHORT Port) {
  sockaddr_in A;
  std::memset(&A, 0, sizeof(A));
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return A;
}

USHORT boundPort(SOCKET Socket) {
  sockaddr_in A;
  int Length = sizeof(A);
  if (getsockname(Socket, reinterpret_cast<sockaddr *>(&A), &Length) != 0)
    return 0;
  return ntohs(A.sin_port);
}

StreamPair connectedPair() {
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  bind(Listener, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  listen(Listener, 1);
  A.sin_port = htons(boundPort(Listener));
  StreamPair P;
  P.Client = socket(AF_INET, SOCK_STREAM, 0);
  // The backlog completes the connect before accept is called, so one thread can do both. If
  // connect fails, Server stays INVALID_SOCKET.
  if (connect(P.Client, reinterpret_cast<sockaddr *>(&A), sizeof(A)) == 0)
    P.Server = accept(Listener, nullptr, nullptr);
  closesocket(Listener);
  return P;
}

USHORT unusedPort() {
  SOCKET S = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A = loopback();
  bind(S, reinterpret_cast<sockaddr *>(&A), sizeof(A));
  USHORT Port = boundPort(S);
  // Closing frees the port without ever having listened on it, so a connect there is refused.
  closesocket(S);
  return Port;
}

} // namespace tavisk::net::test
