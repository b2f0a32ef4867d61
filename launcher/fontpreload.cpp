#include "launcher/fontpreload.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

#include <system_error>
#include <thread>

namespace keldan {

namespace {

// Joins at the latest when the program ends, for a start that never got as
// far as its first form. The thread touches fontconfig only, never Qt, so it
// may outlive the application object.
struct LoadThread {
    std::thread thread;
    ~LoadThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

LoadThread& loadThread()
{
    static LoadThread t;
    return t;
}

// Keeps the thread off the processor the main thread runs on. Left to
// itself, the scheduler tends to queue a new thread behind its creator, and
// it would then start only once the main thread waits for it.
void runBeside(std::thread& thread)
{
    cpu_set_t others;
    if (sched_getaffinity(0, sizeof(others), &others) != 0)
        return;
    const int current = sched_getcpu();
    if (current < 0 || !CPU_ISSET(current, &others))
        return;
    CPU_CLR(current, &others);
    if (CPU_COUNT(&others) > 0)
        pthread_setaffinity_np(thread.native_handle(), sizeof(others), &others);
}

} // namespace

void startFontConfigurationLoad()
{
    LoadThread& t = loadThread();
    if (t.thread.joinable())
        return;
    try {
        // Qt's font database asks for the same configuration later and finds
        // it loaded; fontconfig publishes it atomically, so even a Qt that
        // came first would only load it twice, never see half of it.
        t.thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads the configuration itself when needed.
        return;
    }
    runBeside(t.thread);
}

void waitForFontConfiguration()
{
    LoadThread& t = loadThread();
    if (t.thread.joinable())
        t.thread.join();
}

} // namespace keldan
