#pragma once

// Qt hands objects from thread to thread (queued calls, its thread pool, a thread's end) through
// locks of its own that ThreadSanitizer cannot see, since Qt is not built with it. These mark
// such a hand-over where our code makes it: what one thread did before `handOver(token)`
// happened, for the sanitizer, before what another does after `takeOver(token)`. Without the
// sanitizer they are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline void handOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace platform
