// The CPUs online, where the host says no more of what this process may use.
#include <unistd.h>

#include <algorithm>

#include "platform/data/cpu_count.h"

namespace platform {

long usableCpus() { return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)) * 100; }

}  // namespace platform
