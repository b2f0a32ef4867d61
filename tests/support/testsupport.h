#pragma once
// Shared fixtures of the tests: a prompter that scripts the answers of
// message and input boxes, a temporary environment holding the settings
// store and the embedded servers, a backend that records what reaches the
// engine, the process-start and program-end seams, and the windows' usual
// handling (showing, typing, reading grids).

#include "core/session.h"
#include "data/backend.h"
#include "data/backend.h"
#include "launcher/platform.h"
#include "widgets/prompter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QWidget;

namespace keldan {
class Grid;
}

namespace keldan::test {

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        int style = 0;
        QString title;
        bool input = false;
        QString defaultText;
        int left = 0;
        int top = 0;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // Answers used in order; when none is queued a message box answers OK
    // (Yes for a Yes/No box) and an input box answers Cancel.
    QList<int> answers;
    QStringList inputs;
    QList<Shown> shown;

    int MsgBox(const QString& text, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, int leftTwips,
                     int topTwips) override;

    QStringList texts() const;
    void clear() { shown.clear(); }
};

// Puts a real window on the screen for every message box, as the real
// prompter does: the active window loses the activation while the box is up
// and gets it back only when the event loop runs again, after the procedure
// that showed the box has gone on (as a window manager hands it back).
class WindowedPrompter : public ScriptedPrompter {
public:
    int MsgBox(const QString& text, int style, const QString& title) override;

private:
    QObject m_handBack; // a hand-back still queued ends with the prompter
    QPointer<QWidget> m_returnTo;
    int m_showing = 0;
};

// A fresh temporary home for one test: XDG_CONFIG_HOME (the settings
// store), XDG_CONFIG_DIRS (no site file), XDG_DATA_HOME (the per-user
// module folder) and KELDAN_SERVERS point into it, KELDAN_MODULES is
// unset. It holds the session the test works with (see session()).
class TempEnv {
public:
    TempEnv();
    ~TempEnv();

    // The session of this environment, made on first use with the engine
    // KELDAN_ENGINE names at that moment.
    core::Session& session();
    // Forgets the session (its connection with it); the next session() makes
    // a fresh one.
    void resetSession();
    // A fresh session whose connection gets its backend from `factory`; it
    // keeps the settings, folders and management context of the one before.
    core::Session& useBackend(db::BackendFactory factory);

    QString path() const { return m_dir.path(); }
    QString serversRoot() const;
    QString settingsFile() const;

    // Creates the server `address` with login sa / tulip and the database
    // OLJHJZN_HH holding the schema, writes matching DBinfo settings and
    // connects the session. Returns false (with a test failure message) when
    // any step fails.
    bool makeServer(const QString& address = QStringLiteral("127.0.0.1"));

    // Runs statements directly on the session's connection (fixture rows);
    // those that change the schema (CREATE, DROP, ALTER, PRAGMA) on a
    // connection of the embedded server with schema rights.
    void exec(const QStringList& statements);

    // A connection to the session's database with schema rights (the
    // embedded engine), opened; for fixtures that make or damage tables.
    std::unique_ptr<db::Connection> schemaConnection();

private:
    QTemporaryDir m_dir;
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
    std::unique_ptr<core::Session> m_session;
    TempEnv* m_outer = nullptr;
};

// The session of the innermost TempEnv alive (a test failure when none is).
core::Session& session();
// resetSession() of the innermost TempEnv alive.
void resetSession();
// schemaConnection() of the innermost TempEnv alive.
std::unique_ptr<db::Connection> schemaConnection();
// useBackend() of the innermost TempEnv alive.
core::Session& useBackend(db::BackendFactory factory);

// A program folder in which this process cannot create files, as /usr/bin
// is for a user; made under `base`. Root passes a read-only folder's
// permission bits, so root gets a folder that refuses new files to everyone.
QString unwritableFolder(const QString& base);

// Passes every call to the engine behind it and appends each statement
// text to `log` as it reaches the engine; with `markTransactions`, also
// "<begin>", "<commit>" and "<rollback>" where those calls come.
class RecordingBackend : public db::Backend {
public:
    RecordingBackend(std::unique_ptr<db::Backend> inner, QStringList* log, bool markTransactions = false);

    bool open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors) override;
    bool isOpen() const override;
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override;
    bool executeCall(const db::TextCall& call, db::RowSet& result, db::ErrorList& errors) override;
    bool beginTransaction(db::ErrorList& errors) override;
    bool commit(db::ErrorList& errors) override;
    bool rollback(db::ErrorList& errors) override;
    bool inTransaction() const override;
    void setCommandTimeout(int seconds) override;

private:
    void mark(const char* what);

    std::unique_ptr<db::Backend> m_inner;
    QStringList* m_log;
    bool m_markTransactions;
};

// Count-down fault injection, in the place of a server that rejects a
// statement: the n-th statement from now on, counting from 1, that reaches
// an engine made by faultableBackend() fails with the embedded server's
// error HY000 / 50000, once; 0 disarms. One count for every such engine of
// the process, as a test's statements may go through several connections.
// A statement failed this way inside a transaction leaves it open. Every
// TempEnv session's engine is faultable; a test that makes its own
// connection takes its engine from faultableBackend() to keep the fault.
void failNthStatement(int n);

// The embedded engine (servers root: KELDAN_SERVERS) behind the layer that
// carries out failNthStatement(); or, given, `inner` behind it.
std::unique_ptr<db::Backend> faultableBackend();
std::unique_ptr<db::Backend> faultableBackend(std::unique_ptr<db::Backend> inner);

// Puts the test session on a RecordingBackend over the engine `inner`
// makes (a faultable embedded engine when empty) and opens it with the
// session's connection string. Throws db::DbError when it cannot open.
db::Connection& recordStatements(QStringList* log, bool markTransactions = false,
                                 db::BackendFactory inner = db::BackendFactory());

// The statements of a recording as their callers built them: reads are
// taken out of their COMMON_SP call, quotes undoubled.
QStringList unwrapStatements(const QStringList& log);

// Takes the place of the process start while it lives: records every
// program started and answers with `result` (a process id, or 0 for a
// start that fails).
class RecordingStarter : public ProcessStarter {
public:
    RecordingStarter();
    ~RecordingStarter() override;
    qint64 start(const QString& program, QString* error) override;

    QStringList started;
    qint64 result = 4242;
};

// Takes the place of the program's end while it lives: throws ProgramEnded,
// so a test sees the end and goes on.
class ThrowingEnder : public ProgramEnder {
public:
    ThrowingEnder();
    ~ThrowingEnder() override;
    void end(int exitCode) override;
};

// Shows a window and waits until it is active (a warning when it does not
// become so); the application draws the focus frame from then on, as the
// launcher does.
void showActive(QWidget* window);

// showActive() for a management screen, which then also runs the work it
// queues for its own activation.
void showScreen(QWidget* screen);

// The cells of the rows holding data, row by row, columns from 1.
QList<QStringList> gridRows(const Grid* grid);

// The rows holding data, each as its cells joined by "|".
QStringList gridLines(const Grid* grid);

// The entries of a drop-down list, in order.
QStringList listEntries(const QComboBox* list);

// Focuses a text box or an editable list and types `text` over all it
// held, key by key, as a user does.
void typeOver(QWidget* field, const QString& text);

} // namespace keldan::test
