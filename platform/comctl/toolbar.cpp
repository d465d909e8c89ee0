#include "platform/comctl/internal/bar_support.h"
namespace tavisk::comctl {
LRESULT CALLBACK toolbarProc(HWND W, UINT M, WPARAM Wp, LPARAM L) { return DefWindowProc(W, M, Wp, L); }
}
