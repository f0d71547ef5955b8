/*
 * Asks glibc to trim its heaps with no spare room kept at the top.
 */
#include "core/free_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace free_heap {

void releaseUnused()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace free_heap
