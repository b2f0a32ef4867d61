#pragma once
// Whether anything has happened to the name of an open file: a cheap
// question a session asks before every statement, where a stat() of the
// path each time cost more than many a statement itself.

#include <QByteArray>

namespace keldan::engine {

// Watches one file for removal, renaming (of it, or of another file over
// it) and changes of its attributes, with inotify: one instance for the
// whole process, shared by every watch. Where inotify cannot be had (its
// limits reached), every question is answered "maybe", and the caller looks
// at the file itself.
class FileWatch {
public:
    explicit FileWatch(const QByteArray& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True when something may have happened to the file since the watch
    // began or since the last call that answered true.
    bool changed();

private:
    friend struct WatchRegistry;
    int m_wd = -1;
    bool m_changed = true;
};

} // namespace keldan::engine
