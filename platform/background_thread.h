#pragma once
// Threads that do work nobody waits for (a thumbnail, memory given back) run at the lowest
// priority of the ordinary scheduling class: behind the window and the scanner helper, yet
// still with a share of their own when every core is busy, so that their work is done in the
// end. (The idle class would leave them waiting as long as any other process kept the cores busy.)
#include <sys/resource.h>
#include <unistd.h>

namespace varudo {

inline void make_this_a_background_thread() { setpriority(PRIO_PROCESS, id_t(gettid()), 19); }

}  // namespace varudo
