// The interposed allocation, locking and sleeping calls behind RealtimeTrap.
//
// Each definition here replaces the C library's for the whole process (the executable's symbol
// wins over libc's) and forwards to the next definition found with dlsym (RTLD_NEXT). dlsym
// itself may allocate, so calls made while the real functions are being looked up are served
// from a small static arena whose blocks are never given back. The look-up happens on the
// first interposed call, long before main, while the process has one thread.
#include "realtime/RealtimeTrap.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{

// The tag kept in each Record and named by callName in the report. Several interposed functions
// share one tag: timedlock and clocklock both use mutexTimedlock, and every sleep variant uses
// sleep.
enum class Call : uint8_t
{
    malloc,
    calloc,
    realloc,
    free,
    posixMemalign,
    alignedAlloc,
    memalign,
    operatorNew,
    operatorDelete,
    mutexLock,
    mutexTrylock,
    mutexTimedlock,
    condWait,
    condTimedwait,
    rwlockRead,
    rwlockWrite,
    semWait,
    sleep
};

// Turns a tag into the text describeCaught prints. The final return is reached only for a value
// outside the enumerators.
const char* callName (Call call) noexcept
{
    switch (call)
    {
        case Call::malloc: return "malloc";
        case Call::calloc: return "calloc";
        case Call::realloc: return "realloc";
        case Call::free: return "free";
        case Call::posixMemalign: return "posix_memalign";
        case Call::alignedAlloc: return "aligned_alloc";
        case Call::memalign: return "memalign";
        case Call::operatorNew: return "operator new";
        case Call::operatorDelete: return "operator delete";
        case Call::mutexLock: return "pthread_mutex_lock";
        case Call::mutexTrylock: return "pthread_mutex_trylock";
        case Call::mutexTimedlock: return "pthread_mutex_timedlock/clocklock";
        case Call::condWait: return "pthread_cond_wait";
        case Call::condTimedwait: return "pthread_cond_timedwait/clockwait";
        case Call::rwlockRead: return "pthread_rwlock read lock";
        case Call::rwlockWrite: return "pthread_rwlock write lock";
        case Call::semWait: return "sem_wait/timedwait";
        case Call::sleep: return "sleep";
    }
    return "?";
}

//============================================================================== what was caught
constexpr int kMaxRecords = 8;
// The number of return addresses backtrace keeps for each record. Deeper stacks are cut off at 40
// frames.
constexpr int kMaxFrames = 40;

// One caught call: its tag, how many frames backtrace filled (depth), and the frames themselves.
struct Record
{
    Call call = Call::malloc;
    int depth = 0;
    void* frames[kMaxFrames] {};
};

// Trivially initialised, so reading it needs no TLS set-up call and can never allocate.
constinit thread_local bool armedHere = false;
// Counts every caught call, including those past kMaxRecords, so caughtCount can be larger than
// the number of records shown.
std::atomic<int> caught { 0 };
// Hands out slots. fetch_add gives each caller its own index, so two armed threads never write the
// same Record. It keeps growing past kMaxRecords, so readers clamp it.
std::atomic<int> recordsClaimed { 0 };
Record records[kMaxRecords];

// Called first in every interposed function. It does nothing unless the calling thread has armed
// itself, so other threads and disarmed stretches go unrecorded. Each caught call is counted, but
// only the first kMaxRecords since clear() keep a stack.
void note (Call call) noexcept
{
    if (! armedHere)
        return;
    armedHere = false; // backtrace() below must not count itself
    caught.fetch_add (1, std::memory_order_relaxed);
    // For example, the ninth caught call since clear() gets slot 8, which is not below
    // kMaxRecords. It is counted, but its stack is not kept.
    const int slot = recordsClaimed.fetch_add (1, std::memory_order_relaxed);
    if (slot < kMaxRecords)
    {
        records[slot].call = call;
        records[slot].depth = backtrace (records[slot].frames, kMaxFrames);
    }
    // note only gets here when armedHere was true, so this puts the thread back in the state it
    // was in.
    armedHere = true;
}

//============================================================================== the real functions
struct RealFunctions
{
    // Pointers to the next definitions of each function, filled once by resolveAll. A pointer
    // stays null if dlsym finds nothing.
    void* (*malloc) (size_t) = nullptr;
    void* (*calloc) (size_t, size_t) = nullptr;
    void* (*realloc) (void*, size_t) = nullptr;
    void (*free) (void*) = nullptr;
    int (*posixMemalign) (void**, size_t, size_t) = nullptr;
    void* (*alignedAlloc) (size_t, size_t) = nullptr;
    void* (*memalign) (size_t, size_t) = nullptr;
    int (*mutexLock) (pthread_mutex_t*) = nullptr;
    int (*mutexTrylock) (pthread_mutex_t*) = nullptr;
    int (*mutexTimedlock) (pthread_mutex_t*, const timespec*) = nullptr;
    int (*mutexClocklock) (pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = nullptr;
    int (*condTimedwait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
    int (*condClockwait) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
    int (*rwlockRdlock) (pthread_rwlock_t*) = nullptr;
    int (*rwlockWrlock) (pthread_rwlock_t*) = nullptr;
    int (*rwlockTryrdlock) (pthread_rwlock_t*) = nullptr;
    int (*rwlockTrywrlock) (pthread_rwlock_t*) = nullptr;
    int (*rwlockTimedrdlock) (pthread_rwlock_t*, const timespec*) = nullptr;
    int (*rwlockTimedwrlock) (pthread_rwlock_t*, const timespec*) = nullptr;
    int (*semWait) (sem_t*) = nullptr;
    int (*semTimedwait) (sem_t*, const timespec*) = nullptr;
    int (*nanosleep) (const timespec*, timespec*) = nullptr;
    int (*clockNanosleep) (clockid_t, int, const timespec*, timespec*) = nullptr;
    int (*usleep) (useconds_t) = nullptr;
};

// Read only after ready() has returned true.
RealFunctions real;

// Moves from none to running to done. running marks the window in which calls made by dlsym itself
// must not use real.
enum class Resolution : int
{
    none,
    running,
    done
};
// The release store in ready() pairs with its acquire load, so a thread that sees done also sees
// every pointer filled in real.
std::atomic<Resolution> resolution { Resolution::none };

// When a version is given, the versioned symbol is tried first. If dlvsym returns null, plain
// dlsym is used, so a missing version still yields the default definition.
template <typename Function>
void lookUp (Function& target, const char* name, const char* version = nullptr) noexcept
{
    void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
    if (symbol == nullptr)
        symbol = dlsym (RTLD_NEXT, name);
    target = reinterpret_cast<Function> (symbol);
}

// Any allocation or lock that dlsym or dlvsym makes meanwhile re-enters the interposed functions.
// Those see running and take the arena or no-op path instead of the null pointers.
void resolveAll() noexcept
{
    lookUp (real.malloc, "malloc");
    lookUp (real.calloc, "calloc");
    lookUp (real.realloc, "realloc");
    lookUp (real.free, "free");
    lookUp (real.posixMemalign, "posix_memalign");
    lookUp (real.alignedAlloc, "aligned_alloc");
    lookUp (real.memalign, "memalign");
    lookUp (real.mutexLock, "pthread_mutex_lock");
    lookUp (real.mutexTrylock, "pthread_mutex_trylock");
    lookUp (real.mutexTimedlock, "pthread_mutex_timedlock");
    lookUp (real.mutexClocklock, "pthread_mutex_clocklock");
    // The condition functions exist in two versions; the unversioned look-up may find the old one.
    lookUp (real.condWait, "pthread_cond_wait", "GLIBC_2.3.2");
    lookUp (real.condTimedwait, "pthread_cond_timedwait", "GLIBC_2.3.2");
    lookUp (real.condClockwait, "pthread_cond_clockwait");
    lookUp (real.rwlockRdlock, "pthread_rwlock_rdlock");
    lookUp (real.rwlockWrlock, "pthread_rwlock_wrlock");
    lookUp (real.rwlockTryrdlock, "pthread_rwlock_tryrdlock");
    lookUp (real.rwlockTrywrlock, "pthread_rwlock_trywrlock");
    lookUp (real.rwlockTimedrdlock, "pthread_rwlock_timedrdlock");
    lookUp (real.rwlockTimedwrlock, "pthread_rwlock_timedwrlock");
    lookUp (real.semWait, "sem_wait");
    lookUp (real.semTimedwait, "sem_timedwait");
    lookUp (real.nanosleep, "nanosleep");
    lookUp (real.clockNanosleep, "clock_nanosleep");
    lookUp (real.usleep, "usleep");
}

/** True once the real functions can be called; false while dlsym is still running. */
bool ready() noexcept
{
    const auto state = resolution.load (std::memory_order_acquire);
    if (state == Resolution::done)
        return true;
    // running means this call came from inside resolveAll, re-entered through dlsym. Returning
    // false sends the caller to the arena or to the no-op path.
    if (state == Resolution::running)
        return false;
    // The first interposed call does the look-up. With only one thread at that point, no second
    // caller can slip in between the load and this store.
    resolution.store (Resolution::running, std::memory_order_relaxed);
    resolveAll();
    resolution.store (Resolution::done, std::memory_order_release);
    return true;
}

//============================================================================== start-up arena
constexpr size_t kArenaBytes = 1 << 16;
constexpr size_t kArenaHeader = 16; // keeps the block's size, for realloc
// Static, so it starts zeroed. The 64-byte alignment makes every offset that is a multiple of an
// alignment up to 64 an aligned address as well.
alignas (64) unsigned char arena[kArenaBytes];
// The offset just past the last block handed out. It only ever increases.
size_t arenaUsed = 0;

// Lets free, realloc and delete recognise start-up blocks at any time, since the real free never
// handed them out.
bool inArena (const void* p) noexcept
{
    const auto* b = static_cast<const unsigned char*> (p);
    return b >= arena && b < arena + kArenaBytes;
}

// A bump allocator. With arenaUsed 0, size 24 and alignment 16: start = (0+16+15)&~15 = 16, the
// size goes in bytes 8 to 15, and arenaUsed becomes 40. A following size-8 call gets start =
// (40+31)&~15 = 64. The mask rounds up correctly for power-of-two alignments.
void* arenaAllocate (size_t size, size_t alignment = kArenaHeader) noexcept
{
    alignment = alignment < kArenaHeader ? kArenaHeader : alignment;
    size_t start = (arenaUsed + kArenaHeader + alignment - 1) & ~(alignment - 1);
    // A full arena gives null, which callers report as out of memory: ENOMEM from posix_memalign,
    // or the new-handler loop in operator new.
    if (start + size > kArenaBytes)
        return nullptr;
    // The header space left before start always holds the size_t, which realloc later reads back
    // to know how much to copy.
    std::memcpy (arena + start - sizeof (size_t), &size, sizeof (size_t));
    arenaUsed = start + size;
    return arena + start;
}

// Reads back the size arenaAllocate stored just before the block. It is meaningful only for
// pointers that came from arenaAllocate.
size_t arenaBlockSize (const void* p) noexcept
{
    size_t size = 0;
    std::memcpy (&size, static_cast<const unsigned char*> (p) - sizeof (size_t), sizeof (size_t));
    return size;
}

//============================================================================== shared bodies
void* allocate (size_t size) noexcept
{
    // Shared by malloc and operator new. It calls real.malloc directly, not the interposed malloc,
    // so one new is noted once rather than twice.
    return ready() ? real.malloc (size) : arenaAllocate (size);
}

void* allocateAligned (size_t alignment, size_t size) noexcept
{
    if (! ready())
        return arenaAllocate (size, alignment);
    void* p = nullptr;
    // posix_memalign needs a multiple of sizeof(void*). A smaller request such as 4 is raised to 8
    // on a 64-bit target, and a failure becomes null.
    alignment = alignment < sizeof (void*) ? sizeof (void*) : alignment;
    return real.posixMemalign (&p, alignment, size) == 0 ? p : nullptr;
}

void release (void* p) noexcept
{
    // Arena blocks are never handed to the real free.
    if (p == nullptr || inArena (p))
        return;
    if (ready())
        real.free (p);
}

// Zero-byte requests become one byte, so each new returns a distinct non-null pointer. On failure
// the installed new-handler runs and the allocation is retried; with no handler, bad_alloc is
// thrown. note runs once, before the loop, so retries are not counted again.
void* newOrThrow (size_t size)
{
    note (Call::operatorNew);
    for (;;)
    {
        if (void* p = allocate (size == 0 ? 1 : size))
            return p;
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* newAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    note (Call::operatorNew);
    for (;;)
    {
        if (void* p = allocateAligned (static_cast<size_t> (alignment), size == 0 ? 1 : size))
            return p;
        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

// Turns bad_alloc, or anything a new-handler throws, into a null return for the nothrow forms.
void* newNoThrow (size_t size) noexcept
{
    try
    {
        return newOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* newAlignedNoThrow (size_t size, std::align_val_t alignment) noexcept
{
    try
    {
        return newAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Deleting null is not reported, matching free.
void deleteBlock (void* p) noexcept
{
    if (p == nullptr)
        return;
    note (Call::operatorDelete);
    release (p);
}

// Example: "prog(_ZN3foo3barEv+0x1a) [0x40]" becomes "prog(foo::bar()+0x1a) [0x40]". The line
// comes back unchanged when it has no '(' or '+', when the name is empty as in "prog(+0x1a)", or
// when the name does not demangle, as with a plain C name.
std::string demangledLine (const char* line)
{
    // backtrace_symbols writes "object(mangled+0xoffset) [address]".
    std::string text (line);
    const auto open = text.find ('(');
    const auto plus = text.find ('+', open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return text;
    const std::string mangled = text.substr (open + 1, plus - open - 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr)
        return text;
    std::string result = text.substr (0, open + 1) + demangled + text.substr (plus);
    // __cxa_demangle allocates its result with malloc, so it is released with free.
    std::free (demangled);
    return result;
}

/** backtrace() loads its unwinder on first use; do that before anything is armed. */
[[maybe_unused]] const int unwinderLoaded = [] {
    void* frame[1];
    return backtrace (frame, 1);
}();

} // namespace

//============================================================================== the trap's interface
namespace tinar::test
{

// The flag is per thread, so only calls made on this thread from now on are noted.
void RealtimeTrap::arm() noexcept
{
    armedHere = true;
}

void RealtimeTrap::disarm() noexcept
{
    armedHere = false;
}

// Includes calls beyond the recorded ones.
int RealtimeTrap::caughtCount() noexcept
{
    return caught.load (std::memory_order_relaxed);
}

// Old Record contents stay in memory. describeCaught reads only the slots below recordsClaimed, so
// they are never shown.
void RealtimeTrap::clear() noexcept
{
    caught.store (0, std::memory_order_relaxed);
    recordsClaimed.store (0, std::memory_order_relaxed);
}

// Building the text allocates, through std::string, backtrace_symbols and demangling. The thread
// is disarmed so none of that is caught, and its earlier state is restored at the end.
std::string RealtimeTrap::describeCaught()
{
    const bool wasArmed = armedHere;
    armedHere = false;
    std::string text;
    // With 11 calls caught, this shows 8 records under the heading "11 call(s) caught; the first
    // 8".
    const int recorded = std::min (recordsClaimed.load(), kMaxRecords);
    text += std::to_string (caughtCount()) + " call(s) caught; the first " + std::to_string (recorded) + ":\n";
    for (int r = 0; r < recorded; ++r)
    {
        const auto& record = records[r];
        text += "  " + std::string (callName (record.call)) + "\n";
        // One malloc'd array holds all the lines and is freed once. A null result skips the frames
        // but keeps the call name.
        char** lines = backtrace_symbols (record.frames, record.depth);
        for (int f = 0; lines != nullptr && f < record.depth; ++f)
            text += "    " + demangledLine (lines[f]) + "\n";
        std::free (lines);
    }
    if (recorded > 0)
    {
        // Hidden symbols (the plug-in code is built with hidden visibility) show as bare offsets.
        char self[4096] {};
        // readlink writes no terminator. The zero-filled buffer and the size-1 limit always leave
        // one.
        const auto length = readlink ("/proc/self/exe", self, sizeof (self) - 1);
        text += "  frames shown as (+0x...) are named by: addr2line -Cfe "
                + std::string (length > 0 ? self : "<test binary>") + " 0x...\n";
    }
    armedHere = wasArmed;
    return text;
}

} // namespace tinar::test

//============================================================================== the C library's allocation functions
extern "C"
{

// Every malloc in the process passes through here, armed or not.
void* malloc (size_t size) noexcept
{
    note (Call::malloc);
    return allocate (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    note (Call::calloc);
    if (! ready())
        return arenaAllocate (count * size); // the arena is static, so already zero
    return real.calloc (count, size);
}

// An arena block cannot go to the real realloc, so a new block is allocated and min(old, new)
// bytes are copied; the arena block is simply left behind. Example: an old size of 24 and a new
// size of 100 copies 24 bytes.
void* realloc (void* p, size_t size) noexcept
{
    note (Call::realloc);
    if (p != nullptr && inArena (p))
    {
        void* moved = allocate (size);
        if (moved != nullptr)
        {
            const size_t old = arenaBlockSize (p);
            std::memcpy (moved, p, old < size ? old : size);
        }
        return moved;
    }
    // Until look-up completes, a new arena block is returned and nothing is copied from p.
    if (! ready())
        return arenaAllocate (size);
    return real.realloc (p, size);
}

// free(nullptr) returns before note, so it is never reported.
void free (void* p) noexcept
{
    if (p == nullptr)
        return;
    note (Call::free);
    release (p);
}

int posix_memalign (void** out, size_t alignment, size_t size) noexcept
{
    note (Call::posixMemalign);
    if (! ready())
    {
        *out = arenaAllocate (size, alignment);
        // Like the real posix_memalign, the error is returned rather than set in errno.
        return *out != nullptr ? 0 : ENOMEM;
    }
    return real.posixMemalign (out, alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note (Call::alignedAlloc);
    // The alignment goes to the real function unchanged, unlike the raise in allocateAligned.
    return ready() ? real.alignedAlloc (alignment, size) : arenaAllocate (size, alignment);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    note (Call::memalign);
    return ready() ? real.memalign (alignment, size) : arenaAllocate (size, alignment);
}

//============================================================================== locks and waits
// While the real functions are being looked up the process has one thread, so a lock taken
// then has nobody to wait for.

int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    note (Call::mutexLock);
    // 0 is the success code, so the caller carries on as if it held the lock.
    return ready() ? real.mutexLock (m) : 0;
}

int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    note (Call::mutexTrylock);
    return ready() ? real.mutexTrylock (m) : 0;
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t) noexcept
{
    note (Call::mutexTimedlock);
    return ready() ? real.mutexTimedlock (m, t) : 0;
}

// Shares the mutexTimedlock tag, which is why its printed name covers both calls.
int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const timespec* t) noexcept
{
    note (Call::mutexTimedlock);
    return ready() ? real.mutexClocklock (m, c, t) : 0;
}

// These waits and sleeps have no noexcept. They are cancellation points, and glibc cancels a
// thread by unwinding its stack, which a noexcept function would turn into std::terminate.
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    note (Call::condWait);
    return ready() ? real.condWait (c, m) : 0;
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
{
    note (Call::condTimedwait);
    return ready() ? real.condTimedwait (c, m, t) : 0;
}

int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t)
{
    note (Call::condTimedwait);
    return ready() ? real.condClockwait (c, m, clock, t) : 0;
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    note (Call::rwlockRead);
    return ready() ? real.rwlockRdlock (l) : 0;
}

// The plain, try and timed read locks all share one tag; the write locks below do the same.
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    note (Call::rwlockRead);
    return ready() ? real.rwlockTryrdlock (l) : 0;
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t) noexcept
{
    note (Call::rwlockRead);
    return ready() ? real.rwlockTimedrdlock (l, t) : 0;
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    note (Call::rwlockWrite);
    return ready() ? real.rwlockWrlock (l) : 0;
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    note (Call::rwlockWrite);
    return ready() ? real.rwlockTrywrlock (l) : 0;
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t) noexcept
{
    note (Call::rwlockWrite);
    return ready() ? real.rwlockTimedwrlock (l, t) : 0;
}

int sem_wait (sem_t* s)
{
    note (Call::semWait);
    return ready() ? real.semWait (s) : 0;
}

int sem_timedwait (sem_t* s, const timespec* t)
{
    note (Call::semWait);
    return ready() ? real.semTimedwait (s, t) : 0;
}

int nanosleep (const timespec* t, timespec* remaining)
{
    note (Call::sleep);
    return ready() ? real.nanosleep (t, remaining) : 0;
}

int clock_nanosleep (clockid_t c, int flags, const timespec* t, timespec* remaining)
{
    note (Call::sleep);
    return ready() ? real.clockNanosleep (c, flags, t, remaining) : 0;
}

// nanosleep, clock_nanosleep and usleep are all reported under the single sleep tag.
int usleep (useconds_t microseconds)
{
    note (Call::sleep);
    return ready() ? real.usleep (microseconds) : 0;
}

} // extern "C"

//============================================================================== operator new and delete
void* operator new (size_t size) { return newOrThrow (size); }
// Every form of new goes through the shared bodies, so each is noted once as operatorNew and uses
// the arena during look-up.
void* operator new[] (size_t size) { return newOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return newNoThrow (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return newNoThrow (size); }
void* operator new (size_t size, std::align_val_t a) { return newAlignedOrThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return newAlignedOrThrow (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newAlignedNoThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newAlignedNoThrow (size, a); }

// Every form of delete ignores size and alignment. Aligned blocks come from posix_memalign or the
// arena, and release handles both.
void operator delete (void* p) noexcept { deleteBlock (p); }
void operator delete[] (void* p) noexcept { deleteBlock (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete (void* p, size_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, size_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { deleteBlock (p); }
