#include "engine/filewatch.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace keldan::engine {

// One inotify instance serves every watch of the process: the instances a
// user may have are few (128 by default), sessions can be many. A file
// watched twice has one watch descriptor, so each descriptor keeps the
// list of its watches.
struct WatchRegistry {
    std::mutex mutex;
    int fd = -1;
    bool opened = false;
    std::unordered_map<int, std::vector<FileWatch*>> watches;

    static WatchRegistry& instance()
    {
        // Never destroyed: sessions may outlive static destruction order.
        static auto* registry = new WatchRegistry;
        return *registry;
    }

    int descriptor()
    {
        if (!opened) {
            opened = true;
            fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        return fd;
    }

    void markAll()
    {
        for (auto& [wd, list] : watches)
            for (FileWatch* w : list)
                w->m_changed = true;
    }

    // Reads what the kernel queued; the reading costs one system call when
    // nothing did.
    void drain()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    markAll();
                    continue;
                }
                const auto it = watches.find(event->wd);
                if (it == watches.end())
                    continue;
                for (FileWatch* w : it->second) {
                    w->m_changed = true;
                    // The kernel dropped the watch (the file is gone for
                    // good): from now on every question says "maybe".
                    if (event->mask & IN_IGNORED)
                        w->m_wd = -1;
                }
                if (event->mask & IN_IGNORED)
                    watches.erase(it);
            }
        }
    }
};

FileWatch::FileWatch(const QByteArray& path)
{
    WatchRegistry& r = WatchRegistry::instance();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const int fd = r.descriptor();
    if (fd < 0)
        return;
    // Events still queued for an earlier file under the same descriptor
    // number belong to the watches registered before this one.
    r.drain();
    // A link count that changes (removal, a rename over the file) is an
    // attribute event of the file itself.
    m_wd = ::inotify_add_watch(fd, path.constData(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    if (m_wd < 0)
        return;
    r.watches[m_wd].push_back(this);
    m_changed = false;
}

FileWatch::~FileWatch()
{
    if (m_wd < 0)
        return;
    WatchRegistry& r = WatchRegistry::instance();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.watches.find(m_wd);
    if (it == r.watches.end())
        return;
    std::erase(it->second, this);
    if (it->second.empty()) {
        r.watches.erase(it);
        ::inotify_rm_watch(r.fd, m_wd);
    }
}

bool FileWatch::changed()
{
    if (m_wd < 0)
        return true;
    WatchRegistry& r = WatchRegistry::instance();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.drain();
    const bool changed = m_changed;
    m_changed = false;
    return changed || m_wd < 0;
}

} // namespace keldan::engine
