// Which kernels run where an SSE2 twin exists.
#pragma once

namespace vdec {

// Set by setPlainKernels (kernels.h); read on every kernel call, so inline.
extern bool gPlainKernels;

// True when setPlainKernels(true) asked for the plain C++ kernels, or the
// processor has no SSE2 (only possible off x86-64).
inline bool usePlainKernels() { return gPlainKernels; }

}  // namespace vdec
