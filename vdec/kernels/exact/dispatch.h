// Which kernels run where an SSE2 twin exists.
#pragma once

namespace vdec {

// True when setPlainKernels(true) asked for the plain C++ kernels, or the
// processor has no SSE2 (only possible off x86-64).
bool usePlainKernels();

}  // namespace vdec
