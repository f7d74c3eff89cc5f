// <windows.h> as the Windows host's files include it: without its rarely
// used parts, and without the min and max macros, which would break
// std::min and std::max. Only Windows host files include this.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
