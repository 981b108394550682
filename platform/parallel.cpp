/*
 * Counts the cores the affinity mask allows, or the hardware's when the mask cannot be read.
 */
#include "platform/parallel.h"

#include <sched.h>

namespace varudo {

int usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace varudo
