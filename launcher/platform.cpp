/*
 * Routes process start and program end through replaceable objects: processStarter() gives the
 * installed starter or a built-in detached one, and EndProgram calls any installed ender before
 * exiting at once.
 */
#include "launcher/platform.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace keldan {

namespace {

class DetachedStarter : public ProcessStarter {
public:
    qint64 start(const QString& program, QString* error) override
    {
        // The path is the program itself: no shell, so blanks in folder
        // names need no quoting.
        QProcess process;
        process.setProgram(program);
        process.setWorkingDirectory(QFileInfo(program).absolutePath());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            if (error)
                *error = process.errorString();
            return 0;
        }
        return pid;
    }
};

DetachedStarter g_detached;
// Null means the built-in detached starter, so setProcessStarter(nullptr) restores it.
ProcessStarter* g_starter = nullptr;
ProgramEnder* g_ender = nullptr;

} // namespace

ProcessStarter& processStarter()
{
    return g_starter ? *g_starter : g_detached;
}

void setProcessStarter(ProcessStarter* starter)
{
    g_starter = starter;
}

void setProgramEnder(ProgramEnder* ender)
{
    g_ender = ender;
}

void EndProgram(int exitCode)
{
    if (g_ender)
        g_ender->end(exitCode);
    // _Exit runs no exit handlers and need not flush streams, so buffered output is written here
    // first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace keldan
