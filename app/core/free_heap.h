#pragma once
#include "core/export.h"

// Gives the pages of the C heap that hold no allocation back to the system.
namespace free_heap {

// After a large piece of work freed what it built (a long mail's tree and strings), the C
// library keeps the pages for later: this returns them, in every thread's heap. A few
// milliseconds over a heap of some hundred MB; never on the window's thread. Does nothing where
// the C library has no such call.
TOLVI_EXPORT void releaseUnused();

} // namespace free_heap
