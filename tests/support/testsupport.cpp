/*
 * Implements the shared test fixtures. TempEnv instances nest: each constructor makes itself the
 * current one and remembers the one it hid, and the free functions session(), resetSession(),
 * schemaConnection() and useBackend() forward to whichever is current. Every session a TempEnv
 * makes itself reaches the engine through FaultableBackend. recordStatements() puts a
 * RecordingBackend over a faultable engine, so a statement is logged even when the injected fault
 * then refuses it. One global countdown drives every faultable engine of the process.
 */
#include "tests/support/testsupport.h"

#include "app/engines.h"
#include "core/session.h"
#include "data/databasemodules.h"
#include "launcher/globalum.h"
#include "data/settings.h"
#include "engine/errors.h"
#include "engine/session.h"
#include "manage/grid.h"
#include "tools/demo.h"
#include "widgets/focusstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace keldan::test {

// Installing itself here and clearing the prompter in the destructor means only one scripted
// prompter can be in force, and destroying one leaves no prompter set rather than restoring an
// earlier one.
ScriptedPrompter::ScriptedPrompter()
{
    setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    setPrompter(nullptr);
}

// Every box is recorded before it is answered. The low three bits of `style` pick the button set,
// and an unscripted Yes/No box says Yes, every other box Ok.
int ScriptedPrompter::MsgBox(const QString& text, int style, const QString& title)
{
    shown.append(Shown{text, style, title, false, QString(), 0, 0});
    if (!answers.isEmpty())
        return answers.takeFirst();
    return (style & 7) == YesNo ? Yes : Ok;
}

// The entry is flagged as an input box and keeps the default text and position. A null string
// comes back when no input is queued.
QString ScriptedPrompter::InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                                   int leftTwips, int topTwips)
{
    shown.append(Shown{prompt, 0, title, true, defaultText, leftTwips, topTwips});
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

// The box is a plain application-modal widget that is active only for the duration of the inner
// block. It takes activation away from the window the procedure runs in, and `m_showing` counts
// the boxes still up.
int WindowedPrompter::MsgBox(const QString& text, int style, const QString& title)
{
    // A second box of the same procedure returns to the same window.
    if (!m_returnTo)
        m_returnTo = QApplication::activeWindow();
    ++m_showing;
    {
        QWidget box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        if (!QTest::qWaitForWindowActive(&box))
            qWarning("message box not active");
    }
    --m_showing;
    // The zero-delay timer runs only when the event loop next turns, after the calling procedure
    // has gone on. Because `m_handBack` is the context, a hand-back still queued is dropped with
    // the prompter, and the QPointer skips a window already destroyed.
    QTimer::singleShot(0, &m_handBack, [this] {
        if (m_showing == 0 && m_returnTo) {
            m_returnTo->activateWindow();
            m_returnTo = nullptr;
        }
    });
    return ScriptedPrompter::MsgBox(text, style, title);
}

namespace {

// The innermost live TempEnv, or null. Environments must end in reverse order of creation for this
// to point at the right one again.
TempEnv* g_current = nullptr;

} // namespace

core::Session& session()
{
    if (!g_current)
        qFatal("test::session() used without a TempEnv");
    return g_current->session();
}

void resetSession()
{
    if (g_current)
        g_current->resetSession();
}

std::unique_ptr<db::Connection> schemaConnection()
{
    if (!g_current)
        qFatal("test::schemaConnection() used without a TempEnv");
    return g_current->schemaConnection();
}

core::Session& useBackend(db::BackendFactory factory)
{
    if (!g_current)
        qFatal("test::useBackend() used without a TempEnv");
    return g_current->useBackend(std::move(factory));
}

// Each variable's earlier value, or its absence, is saved before it is overridden, so the
// destructor can put things back exactly. A null value, as for KELDAN_MODULES, unsets the variable
// instead of setting it empty.
TempEnv::TempEnv() : m_outer(g_current)
{
    g_current = this;
    const QString root = m_dir.path();
    const std::pair<const char*, QString> vars[] = {
        {"XDG_CONFIG_HOME", root + QLatin1String("/config")},
        {"XDG_CONFIG_DIRS", root + QLatin1String("/site")},
        {"XDG_DATA_HOME", root + QLatin1String("/data")},
        {"KELDAN_SERVERS", serversRoot()},
        {"KELDAN_MODULES", QString()},
    };
    for (const auto& [name, value] : vars) {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
}

// The session and its connection go first, while the variables still point into this environment's
// folders.
TempEnv::~TempEnv()
{
    m_session.reset();
    g_current = m_outer;
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

// The backend factory is taken from the environment at the first call and captured. Every
// connection the session opens later gets that engine wrapped in FaultableBackend.
core::Session& TempEnv::session()
{
    if (!m_session) {
        m_session = std::make_unique<core::Session>(
            [inner = engines::backendFactoryFromEnvironment()] { return faultableBackend(inner()); });
        m_session->shareRoot = engines::shareRootFromEnvironment(&m_session->shareRootError);
    }
    return *m_session;
}

void TempEnv::resetSession()
{
    m_session.reset();
}

// The new session replaces the old one, so the old connection is closed with it. Without an
// earlier session, only the share root is computed; settings, connect string and folders keep the
// session's defaults.
core::Session& TempEnv::useBackend(db::BackendFactory factory)
{
    auto fresh = std::make_unique<core::Session>(std::move(factory));
    if (m_session) {
        fresh->settings = m_session->settings;
        fresh->connectString = m_session->connectString;
        fresh->management = m_session->management;
        fresh->exeFolder = m_session->exeFolder;
        fresh->moduleFolder = m_session->moduleFolder;
        fresh->shareRoot = m_session->shareRoot;
        fresh->shareRootError = m_session->shareRootError;
    } else {
        fresh->shareRoot = engines::shareRootFromEnvironment(&fresh->shareRootError);
    }
    m_session = std::move(fresh);
    return *m_session;
}

QString TempEnv::serversRoot() const
{
    return m_dir.path() + QLatin1String("/servers");
}

QString TempEnv::settingsFile() const
{
    return settings::filePath();
}

// session() builds the session if needed, and ConnectDatabase uses the settings just saved.
bool TempEnv::makeServer(const QString& address)
{
    QString error;
    if (!tools::prepareDemoServer(serversRoot(), address, &error)) {
        qWarning("server setup: %s", qPrintable(error));
        return false;
    }
    tools::saveDemoConnectionSettings(address);
    return ConnectDatabase(session());
}

// The session's connect string has to be set (for example by makeServer) before this is called,
// and a failing Open reaches the caller as an exception.
std::unique_ptr<db::Connection> TempEnv::schemaConnection()
{
    auto conn =
        std::make_unique<db::Connection>(engine::createEmbeddedBackend(serversRoot(), engine::SessionRights::Schema));
    conn->ConnectionString = session().connectString;
    conn->Open();
    return conn;
}

// The first space-separated word decides the route: "  create table t (x)" gives "CREATE" and goes
// to a new schema-rights connection per statement. QFAIL returns from exec, so statements after a
// failing one are not run.
void TempEnv::exec(const QStringList& statements)
{
    for (const QString& sql : statements) {
        try {
            const QString keyword = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            if (keyword == QLatin1String("CREATE") || keyword == QLatin1String("DROP")
                || keyword == QLatin1String("ALTER") || keyword == QLatin1String("PRAGMA"))
                schemaConnection()->Execute(sql);
            else
                session().connection().Execute(sql);
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(QStringLiteral("fixture statement failed: %1\n%2").arg(sql, e.description())));
        }
    }
}

// The folder gets only read and execute bits, and a null string is returned when it cannot be made
// or restricted. If the probe can still be written, as for root, the probe is removed and
// /proc/self/ is returned, a folder where no one can create a file.
QString unwritableFolder(const QString& base)
{
    const QString folder = base + QLatin1String("/readonly/");
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther))
        return QString();
    QFile probe(folder + QLatin1String("probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return folder;
    probe.remove();
    return QStringLiteral("/proc/self/");
}

RecordingBackend::RecordingBackend(std::unique_ptr<db::Backend> inner, QStringList* log, bool markTransactions)
    : m_inner(std::move(inner)), m_log(log), m_markTransactions(markTransactions)
{
}

bool RecordingBackend::open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors)
{
    return m_inner->open(connectionString, timeoutSeconds, errors);
}

bool RecordingBackend::isOpen() const
{
    return m_inner->isOpen();
}

// The text is logged before the inner engine runs it, so statements that then fail appear in the
// log too.
bool RecordingBackend::execute(const QString& sql, db::RowSet& result, db::ErrorList& errors)
{
    m_log->append(sql);
    return m_inner->execute(sql, result, errors);
}

bool RecordingBackend::executeCall(const db::TextCall& call, db::RowSet& result, db::ErrorList& errors)
{
    // For a call, the log holds the call's text.
    m_log->append(call.text());
    return m_inner->executeCall(call, result, errors);
}

bool RecordingBackend::beginTransaction(db::ErrorList& errors)
{
    mark("<begin>");
    return m_inner->beginTransaction(errors);
}

bool RecordingBackend::commit(db::ErrorList& errors)
{
    mark("<commit>");
    return m_inner->commit(errors);
}

bool RecordingBackend::rollback(db::ErrorList& errors)
{
    mark("<rollback>");
    return m_inner->rollback(errors);
}

bool RecordingBackend::inTransaction() const
{
    return m_inner->inTransaction();
}

void RecordingBackend::setCommandTimeout(int seconds)
{
    m_inner->setCommandTimeout(seconds);
}

// Transaction calls are logged only when the backend was built with markTransactions.
void RecordingBackend::mark(const char* what)
{
    if (m_markTransactions)
        m_log->append(QLatin1String(what));
}

namespace {

// Statements left until the armed fault; 0 when none is armed.
int g_faultCountdown = 0;

// Worked example: after failNthStatement(2), the first statement turns 2 into 1 and passes, and
// the second turns 1 into 0 and fails. The count then stays at 0, so nothing later fails.
bool takeFault()
{
    return g_faultCountdown > 0 && --g_faultCountdown == 0;
}

// Only execute and executeCall can fail here; opening and transaction control pass straight
// through.
class FaultableBackend : public db::Backend {
public:
    explicit FaultableBackend(std::unique_ptr<db::Backend> inner) : m_inner(std::move(inner)) {}

    bool open(const QString& connectionString, int timeoutSeconds, db::ErrorList& errors) override
    {
        return m_inner->open(connectionString, timeoutSeconds, errors);
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool execute(const QString& sql, db::RowSet& result, db::ErrorList& errors) override
    {
        // A fault short-circuits the call, so the inner engine never sees the statement and an
        // open transaction stays open.
        return !injectedFault(sql, errors) && m_inner->execute(sql, result, errors);
    }
    bool executeCall(const db::TextCall& call, db::RowSet& result, db::ErrorList& errors) override
    {
        return !injectedFault(call.value(), errors) && m_inner->executeCall(call, result, errors);
    }
    bool beginTransaction(db::ErrorList& errors) override { return m_inner->beginTransaction(errors); }
    bool commit(db::ErrorList& errors) override { return m_inner->commit(errors); }
    bool rollback(db::ErrorList& errors) override { return m_inner->rollback(errors); }
    bool inTransaction() const override { return m_inner->inTransaction(); }
    void setCommandTimeout(int seconds) override { m_inner->setCommandTimeout(seconds); }

private:
    // `text` is the statement, or the value of a call, which holds a NUL
    // where the call's text does.
    bool injectedFault(const QString& text, db::ErrorList& errors)
    {
        // What the server refuses before it runs anything does not count.
        if (m_inner->isOpen() && !text.contains(QChar(u'\0')) && takeFault()) {
            // The entry carries the general SQL state and native code 50000, so it reads as one of
            // the engine's own errors.
            errors.push_back(
                engine::errors::entry(QLatin1String(engine::errors::kStateGeneral), 50000,
                                      QStringLiteral("The server rejected the statement (injected fault).")));
            return true;
        }
        return false;
    }

    std::unique_ptr<db::Backend> m_inner;
};

} // namespace

// Zero or a negative count disarms, and any call replaces a countdown already running.
void failNthStatement(int n)
{
    g_faultCountdown = n > 0 ? n : 0;
}

std::unique_ptr<db::Backend> faultableBackend()
{
    return faultableBackend(engine::createEmbeddedBackend());
}

std::unique_ptr<db::Backend> faultableBackend(std::unique_ptr<db::Backend> inner)
{
    return std::make_unique<FaultableBackend>(std::move(inner));
}

RecordingStarter::RecordingStarter()
{
    setProcessStarter(this);
}

RecordingStarter::~RecordingStarter()
{
    setProcessStarter(nullptr);
}

// The error argument is ignored; the configured result is returned for every program.
qint64 RecordingStarter::start(const QString& program, QString*)
{
    started << program;
    return result;
}

ThrowingEnder::ThrowingEnder()
{
    setProgramEnder(this);
}

ThrowingEnder::~ThrowingEnder()
{
    setProgramEnder(nullptr);
}

// Throwing means code after the end call does not run, as it would not after a real exit.
void ThrowingEnder::end(int exitCode)
{
    throw ProgramEnded{exitCode};
}

void showActive(QWidget* window)
{
    // Windows are drawn as the launcher draws them, focus frame included.
    installFocusStyle();
    window->show();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window not active");
}

void showScreen(QWidget* screen)
{
    showActive(screen);
    // Delivers the queued method calls posted to the screen object itself (not its children), so
    // the work it schedules on activation is done before the test goes on.
    QCoreApplication::sendPostedEvents(screen, QEvent::MetaCall);
}

QList<QStringList> gridRows(const Grid* grid)
{
    QList<QStringList> out;
    // Rows and columns are counted from 1, and cell() takes the column before the row.
    for (long row = 1; row <= grid->dataRowCount(); ++row) {
        QStringList cells;
        for (long col = 1; col <= grid->maxCols(); ++col)
            cells << grid->gridModel()->cell(col, row);
        out << cells;
    }
    return out;
}

QStringList gridLines(const Grid* grid)
{
    QStringList out;
    for (const QStringList& cells : gridRows(grid))
        out << cells.join(QLatin1Char('|'));
    return out;
}

QStringList listEntries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

void typeOver(QWidget* field, const QString& text)
{
    // Selecting all first makes the typed keys replace the old text; a widget that is neither kind
    // simply receives the keys.
    field->setFocus();
    if (auto* box = qobject_cast<QComboBox*>(field))
        box->lineEdit()->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    QTest::keyClicks(field, text);
}

db::Connection& recordStatements(QStringList* log, bool markTransactions, db::BackendFactory inner)
{
    // The session is replaced by one whose backend logs into `log`, so `log` must outlive that
    // connection. The connection is opened at once with the previous session's connect string.
    db::Connection& conn = useBackend([log, markTransactions, inner] {
                               return std::make_unique<RecordingBackend>(inner ? inner() : faultableBackend(), log,
                                                                         markTransactions);
                           }).connection();
    conn.ConnectionString = session().connectString;
    conn.Open();
    return conn;
}

QStringList unwrapStatements(const QStringList& log)
{
    // Worked example: "EXEC COMMON_SP @sSQL = 'SELECT ''a'''" loses the prefix and final quote to
    // give "SELECT ''a''", then "SELECT 'a'". Any other entry, transaction marks included, is kept
    // as it is.
    const QString wrap = QStringLiteral("EXEC COMMON_SP @sSQL = '");
    QStringList out;
    for (const QString& s : log) {
        if (s.startsWith(wrap) && s.endsWith(QLatin1Char('\'')))
            out << s.mid(wrap.size(), s.size() - wrap.size() - 1).replace(QLatin1String("''"), QLatin1String("'"));
        else
            out << s;
    }
    return out;
}

} // namespace keldan::test
