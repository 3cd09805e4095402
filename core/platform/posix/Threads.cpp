// SPDX-License-Identifier: MIT
// POSIX locks and threads: pthreads.
#include "core/platform/Threads.h"

#include <pthread.h>

#include <new>

namespace quelmar::platform {

// ---- Locks -------------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= 64, "lock storage too small");

RecursiveLock::RecursiveLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // The mutex is built in place inside the object's own storage_, so its address stays fixed and
    // the destructor destroys it without freeing memory. Being recursive, it lets the holding
    // thread Enter again and needs one Leave for each Enter.
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

RecursiveLock::~RecursiveLock() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void RecursiveLock::Enter() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void RecursiveLock::Leave() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

// ---- Threads ------------------------------------------------------------------

namespace {
struct ThreadStart {
    Thread::Function fn;
    void* arg;
};
void* RunThread(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    // The copy is taken first so that the heap block is gone before fn runs, however fn ends.
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return nullptr;
}
}  // namespace

Thread::Thread(Function fn, void* arg) {
    auto* start = new ThreadStart{fn, arg};
    auto* id = new pthread_t;
    if (pthread_create(id, nullptr, RunThread, start) != 0) {
        delete start;
        delete id;
        // Marked as joined, so that Join and the destructor return before they use handle_.
        joined_ = true;
        return;
    }
    handle_ = id;
}

Thread::~Thread() { Join(); }

void Thread::Join() {
    if (joined_) return;
    // Set before the wait: the destructor calls Join again, and a pthread may be joined only once.
    joined_ = true;
    auto* id = static_cast<pthread_t*>(handle_);
    pthread_join(*id, nullptr);
    delete id;
    handle_ = nullptr;
}

}  // namespace quelmar::platform
