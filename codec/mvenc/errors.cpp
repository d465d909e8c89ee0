#include "codec/mvenc/context.h"

namespace mvenc {

// Engine errors unwind to the export that started the work; the export turns
// them into its result word.
void raiseError(uint32_t Code) { throw EngineError{Code}; }

// The latest warning replaces an earlier one; the export returns it.
void raiseWarning(Gv &G, uint32_t Code) { G.Warning = Code | MVENC_SEVERITY_WARNING; }

}  // namespace mvenc
