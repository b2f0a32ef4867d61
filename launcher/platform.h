#pragma once
// Process start and program end go through these seams, so that tests can
// drive the launch and the start-up to their end without losing the test
// process.

#include <QString>

namespace keldan {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts `program` by its full path, no arguments, no shell. Returns the
    // process id, or 0 when it could not be started (`error` says why).
    virtual qint64 start(const QString& program, QString* error) = 0;
};

ProcessStarter& processStarter();
void setProcessStarter(ProcessStarter* starter);

class ProgramEnder {
public:
    virtual ~ProgramEnder() = default;
    // Must not return normally: tests throw ProgramEnded from here.
    virtual void end(int exitCode) = 0;
};

// What a test's ProgramEnder throws.
struct ProgramEnded {
    int exitCode = 0;
};

void setProgramEnder(ProgramEnder* ender);

// Ends the program at once: no further events, no window is told. What was
// written to the settings store is already on disk.
[[noreturn]] void EndProgram(int exitCode = 0);

} // namespace keldan
