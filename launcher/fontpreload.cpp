#include "launcher/fontpreload.h"

#include <fontconfig/fontconfig.h>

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
    }
}

void waitForFontConfiguration()
{
    LoadThread& t = loadThread();
    if (t.thread.joinable())
        t.thread.join();
}

} // namespace keldan
