/*
 * Sets the soft and hard core size limits to zero.
 */
#include "mCoreDump.h"

#include <sys/resource.h>

bool DisableCoreDumps()
{
    const rlimit noCore{0, 0};
    return setrlimit(RLIMIT_CORE, &noCore) == 0;
}
