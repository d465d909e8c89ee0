// A database client in a process of its own, for the multi-process tests.
//   vaultdb_client TYPE REPORTFILE
// It makes a message-only window with the client property, registers it with
// KavoDBInitialize and reports each step as a line in REPORTFILE (a host
// path): "ready HWND RESULT", then one line per notice it receives, decoded
// with the library's own exports: "wide SENDERTYPE CODE VALUE" and
// "notice SENDERTYPE CODE VALUE SENDERWINDOW". A posted WM_USER + 1 makes it
// tell the others that reservation wParam starts recording ("informed
// RESULT"); WM_CLOSE makes it leave ("closed RESULT") and end.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>

static FILE *Report = nullptr;

static void report(const char *Format, long A, long B = 0, long C = 0, long D = 0) {
  std::fprintf(Report, Format, A, B, C, D);
  std::fputc('\n', Report);
  std::fflush(Report);
}

static LRESULT CALLBACK clientProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case KAVO_MSG_NOTICE_WIDE: {
    DWORD Out[3] = {};
    KavoEvalBroadcastMessage2(DWORD(W), DWORD(L), Out);
    report("wide %ld %ld %ld", long(int32_t(Out[0])), long(Out[1]), long(Out[2]));
    return 0;
  }
  case KAVO_MSG_NOTICE: {
    DWORD Type = 0, Code = 0, Value = 0;
    KavoEvalBroadcastMessage(DWORD(L), &Type, &Code, &Value);
    report("notice %ld %ld %ld %ld", long(int32_t(Type)), long(Code), long(Value), long(W));
    return 0;
  }
  case WM_USER + 1:
    report("informed %ld", long(KavoInformStartReserveRecording(Window, WORD(W))));
    return 0;
  case WM_CLOSE:
    report("closed %ld", long(KavoDBClose(Window)));
    DestroyWindow(Window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(Window, Message, W, L);
}

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  DWORD Type = DWORD(std::strtoul(argv[1], nullptr, 10));
  Report = std::fopen(argv[2], "a");
  if (!Report)
    return 3;
  WNDCLASS Class{};
  Class.lpfnWndProc = clientProc;
  Class.lpszClassName = "VaultdbTestClient";
  RegisterClass(&Class);
  HWND Window = CreateWindowEx(0, "VaultdbTestClient", "client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
  if (!Window)
    return 4;
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  DWORD Result = KavoDBInitialize(Window, Type);
  report("ready %ld %ld", long(uintptr_t(Window)), long(Result));
  MSG Msg;
  while (GetMessage(&Msg, nullptr, 0, 0) > 0)
    DispatchMessage(&Msg);
  std::fclose(Report);
  return 0;
}
