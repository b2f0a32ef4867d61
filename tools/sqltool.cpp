/*
 * Implements keldan-sql: it works out a login, password, server and database, opens one database
 * connection, and runs SQL text on it, printing result rows tab-separated. sqlMain parses the
 * options, resolves the four connection values in a fixed order, opens the connection, and hands
 * each piece of SQL to a Runner. The SQL comes from the single statement argument, from
 * splitScript() over all of standard input, or from a StatementSplitter fed line by line when
 * streaming. StatementSplitter carries its open-literal and block-comment state from one line to
 * the next; take() resets that state after each piece, and finish() must be called at the end of
 * the input or an unterminated last statement is lost. Runner sends SELECT statements through
 * OpenRecordset and everything else through Connection::Execute.
 */
#include "tools/sqltool.h"

#include "app/engines.h"
#include "data/databasemodules.h"
#include "data/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace keldan::tools {

// Scans the line character by character, tracking open literals and comments, and notes where the
// last character that counts stands. If that character is a ';' in Statements mode, the piece is
// complete. For example, "select 'a;b'" leaves last on the closing quote, so nothing is ended
// there.
std::optional<QString> StatementSplitter::addLine(const QString& rawLine)
{
    // Dropping a CRLF script's carriage return keeps it out of the text that is sent.
    QString line = rawLine;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);

    // GO only counts when no literal or block comment is still open from earlier lines, so a GO
    // line inside a multi-line string stays text.
    const bool outside = m_close.isNull() && !m_blockComment;
    if (outside && line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
        m_sawGo = true;
        // Returns nullopt when the batch holds no code. "GO" followed by "GO" therefore sends
        // nothing, but sawGo() still turns true.
        return take();
    }
    // Blank lines before a statement's first line are not stored, so blank lines between
    // statements do nothing.
    if (outside && m_lines.isEmpty() && line.trimmed().isEmpty())
        return std::nullopt;

    // Where the last character that belongs to the statement stands: a
    // ';' there ends it, but not one inside a literal or a comment.
    qsizetype last = -1;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        const QChar next = i + 1 < n ? line.at(i + 1) : QChar();
        if (m_blockComment) {
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                m_blockComment = false;
                ++i;
            }
            continue;
        }
        // Inside a literal, every character (blanks too) becomes last, so a ';' inside it can
        // never end the statement. In 'it''s', the second quote closes the literal, and the third
        // opens it again at the quote check below.
        if (!m_close.isNull()) {
            if (c == m_close)
                m_close = QChar(); // a doubled quote opens again at once
            last = i;
            continue;
        }
        // A line comment hides the rest of the line, so "select 1; -- done" still ends at its ';'.
        if (c == QLatin1Char('-') && next == QLatin1Char('-'))
            break;
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            m_blockComment = true;
            ++i;
            continue;
        }
        // The opening quote or bracket falls through to the check below, so it counts as code and
        // as the last character.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            m_close = c;
        else if (c == QLatin1Char('['))
            m_close = QLatin1Char(']');
        if (!c.isSpace()) {
            last = i;
            m_code = true;
        }
    }

    // Only the final non-blank character counts. In "select 1; -- x", last is 8 and left(8) sends
    // "select 1", dropping the ';' and the comment. An earlier ';' on the same line stays in the
    // text.
    if (m_mode == Mode::Statements && m_close.isNull() && !m_blockComment && last >= 0
        && line.at(last) == QLatin1Char(';')) {
        m_lines << line.left(last);
        return take();
    }
    // The line is kept whole, comments and a Batches-mode ';' included.
    m_lines << line;
    return std::nullopt;
}

// Needed at the end of input: a piece with no closing ';' or GO is only sent from here.
std::optional<QString> StatementSplitter::finish()
{
    return take();
}

// Also resets the literal, comment and code state, so an unbalanced quote cannot spill into the
// next piece. m_sawGo is never reset.
std::optional<QString> StatementSplitter::take()
{
    // Trailing blank lines are no part of what is sent.
    while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
        m_lines.removeLast();
    const QString text = m_lines.join(QLatin1Char('\n'));
    const bool code = m_code;
    m_lines.clear();
    m_close = QChar();
    m_blockComment = false;
    m_code = false;
    // A piece holding only comments is dropped after m_lines is cleared, so it also does not
    // prefix the next statement.
    if (!code)
        return std::nullopt;
    return text;
}

namespace {

// Feeds every line of the script through one splitter and collects the pieces it completes, then
// calls finish().
QStringList splitWith(StatementSplitter& splitter, const QString& script)
{
    QStringList pieces;
    const QStringList lines = script.split(QLatin1Char('\n'));
    // A final line break ends the last line; it opens no empty one.
    const qsizetype count = !lines.isEmpty() && lines.last().isEmpty() ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (auto piece = splitter.addLine(lines.at(i)))
            pieces << *piece;
    }
    if (auto piece = splitter.finish())
        pieces << *piece;
    return pieces;
}

} // namespace

// Cuts the script in Batches mode first. If no GO line appears, it cuts the script again in
// Statements mode and drops the first result. For example, "create procedure p as begin select 1;
// end" followed by "GO" stays one batch with its ';'.
QStringList splitScript(const QString& script)
{
    StatementSplitter batches(StatementSplitter::Mode::Batches);
    const QStringList pieces = splitWith(batches, script);
    if (batches.sawGo())
        return pieces;
    StatementSplitter statements(StatementSplitter::Mode::Statements);
    return splitWith(statements, script);
}

QString helpText(const QString& program, const QCommandLineParser& parser)
{
    // The parser names the program by the path it was started with.
    QString text = parser.helpText();
    // The pattern is anchored at the start and replaces only the path after "Usage: ".
    static const QRegularExpression usage(QStringLiteral("^Usage: \\S+"));
    return text.replace(usage, QLatin1String("Usage: ") + program);
}

QString usageError(const QString& program, const QCommandLineParser& parser, const QStringList& arguments)
{
    const QString tryHelp = QStringLiteral("\nTry '%1 --help' for more information.\n").arg(program);
    const QStringList unknown = parser.unknownOptionNames();
    // With no unknown option, as with a missing option value, the parser's own message is used.
    if (unknown.isEmpty())
        return program + QLatin1String(": ") + parser.errorText() + tryHelp;
    // The parser names an option without its dashes, and a word after one
    // dash letter by letter: show the argument as it was typed.
    const QString name = unknown.first();
    QString typed;
    for (const QString& arg : arguments) {
        // Everything after "--" is positional, so the search stops there.
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        // "--user=x" is compared as "--user".
        const QString bare = arg.section(QLatin1Char('='), 0, 0);
        QString stripped = bare;
        while (stripped.startsWith(QLatin1Char('-')))
            stripped.remove(0, 1);
        // A long form must match exactly. A one-dash word matches when it contains the unknown
        // letter: for "-xv" with unknown "x", "xv" contains "x", so "-xv" is shown.
        if (stripped == name || (!arg.startsWith(QLatin1String("--")) && name.size() == 1 && stripped.contains(name))) {
            typed = arg;
            break;
        }
    }
    // If nothing typed matches, the name is rebuilt with one dash for a single letter and two
    // dashes otherwise.
    if (typed.isEmpty())
        typed = (name.size() == 1 ? QLatin1String("-") : QLatin1String("--")) + name;
    return QStringLiteral("%1: unknown option '%2'").arg(program, typed) + tryHelp;
}

bool isSelectStatement(const QString& sql)
{
    // \b keeps "selection" from matching. A statement that begins with a comment or "(" does not
    // match and goes to runDirect.
    static const QRegularExpression re(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

namespace {

QString cell(const QVariant& v)
{
    // NULL is kept apart from an empty string, which prints as nothing.
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

void printCount(QTextStream& out, long n)
{
    out << (n == 1 ? QStringLiteral("(1 row)") : QStringLiteral("(%1 rows)").arg(n)) << "\n";
}

void printErrors(QTextStream& err, const db::DbError& e)
{
    // Falls back to the description when the error carries no driver entries.
    if (e.entries().empty()) {
        err << e.description() << "\n";
        return;
    }
    for (const db::ErrorEntry& entry : e.entries()) {
        err << "SQL state " << entry.sqlState << ", native error " << entry.nativeError << ": " << entry.description
            << "\n";
    }
}

// Holds references to the connection and streams, so it must not outlive them. Each run() is
// independent of the others.
class Runner {
public:
    Runner(db::Connection& conn, QTextStream& out, QTextStream& err, bool headers)
        : m_out(out), m_conn(conn), m_err(err), m_headers(headers)
    {
    }

    // Runs one statement; false when it failed (its errors are printed).
    bool run(const QString& statement)
    {
        // Only db::DbError is caught and reported; any other exception leaves run().
        try {
            if (isSelectStatement(statement))
                runQuery(statement);
            else
                runDirect(statement);
            m_out.flush();
            return true;
        } catch (const db::DbError& e) {
            // Flushing out before writing err keeps rows already printed ahead of the error when
            // both go to one terminal.
            m_out.flush();
            printErrors(m_err, e);
            m_err.flush();
            return false;
        }
    }

private:
    void runQuery(const QString& statement)
    {
        QString sql = statement;
        std::unique_ptr<db::Recordset> opened;
        OpenRecordset(m_conn, opened, sql);
        db::Recordset& rs = *opened;
        if (m_headers)
            m_out << rs.columnNames().join(QLatin1Char('\t')) << "\n";
        const int columns = rs.FieldCount();
        for (; !rs.Eof(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i)
                cells << cell(rs.Fields(i));
            m_out << cells.join(QLatin1Char('\t')) << "\n";
        }
        // The count is the record set's RecordCount, not the number of rows printed.
        printCount(m_out, rs.RecordCount());
        rs.Close();
    }

    void runDirect(const QString& statement)
    {
        const db::RowSet result = m_conn.Execute(statement);
        // A statement without a result set prints "(done)". A non-SELECT statement that returns
        // columns is printed like a query.
        if (result.columns.isEmpty()) {
            m_out << "(done)\n";
            return;
        }
        if (m_headers)
            m_out << result.columns.join(QLatin1Char('\t')) << "\n";
        for (const auto& row : result.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << cell(v);
            m_out << cells.join(QLatin1Char('\t')) << "\n";
        }
        printCount(m_out, static_cast<long>(result.rows.size()));
    }

    QTextStream& m_out;
    db::Connection& m_conn;
    QTextStream& m_err;
    bool m_headers;
};

// Asks for the password on the controlling terminal with echo off, as the
// database's own tools do; standard input may be the script. False when
// the process has no terminal or the answer is cut off (Ctrl+D).
bool promptPassword(const QString& login, const QString& server, QString* password)
{
    // The prompt uses the terminal rather than standard input, which may be the script. O_NOCTTY
    // stops the terminal from becoming the process's controlling terminal.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return false;
    termios saved{};
    // When the settings cannot be read, the prompt still appears, but echo stays on.
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        // Clearing ECHO hides the typed characters. ECHONL still echoes the Enter, so later output
        // starts on a new line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const QByteArray prompt = QStringLiteral("Password for %1 on %2: ").arg(login, server).toLocal8Bit();
    [[maybe_unused]] const ssize_t shown = ::write(tty, prompt.constData(), size_t(prompt.size()));
    QByteArray line;
    char c = 0;
    bool answered = false;
    // Reads byte by byte up to the newline. End of file or an error first, as with Ctrl+D, leaves
    // answered false.
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            answered = true;
            break;
        }
        line += c;
    }
    // The saved settings are restored before the terminal is closed on every path after a
    // successful open.
    if (canHide)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    ::close(tty);
    if (!answered)
        return false;
    if (line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromLocal8Bit(line);
    return true;
}

// A statement given on the command line may carry the ';' of a script.
QString withoutTerminator(QString sql)
{
    // "select 1 ; ;" becomes "select 1".
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

} // namespace

// Returns 2 for usage or connection problems before any statement runs. After that it returns 1 if
// any statement failed and 0 otherwise.
int sqlMain(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err, bool streaming)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs SQL statements on the KELDAN database named by the settings store (section DBinfo).\n"
                       "SELECT statements go through COMMON_SP, all others directly on the connection.\n"
                       "Without a statement argument, a script is read from standard input. A script with lines\n"
                       "holding only GO is a Transact-SQL batch script: each batch between GO lines goes to the\n"
                       "server whole. Otherwise each statement ends with ';' at the end of a line. Typed at a\n"
                       "terminal, a statement runs as soon as a ';' or a GO line ends it.\n"
                       "Exit status: 0 all ran, 1 a statement failed, 2 no connection or bad usage."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption userOption(QStringList{QStringLiteral("U"), QStringLiteral("user")},
                                        QStringLiteral("Login name (DBinfo UserID)."), QStringLiteral("login"));
    const QCommandLineOption passwordOption(QStringList{QStringLiteral("P"), QStringLiteral("password")},
                                            QStringLiteral("Login password. Seen by every user in the process list:\n"
                                                           "prefer SQLCMDPASSWORD or the prompt."),
                                            QStringLiteral("password"));
    const QCommandLineOption serverOption(QStringList{QStringLiteral("S"), QStringLiteral("server")},
                                          QStringLiteral("Server address (DBinfo ServerIP)."),
                                          QStringLiteral("address"));
    const QCommandLineOption databaseOption(QStringList{QStringLiteral("d"), QStringLiteral("database")},
                                            QStringLiteral("Database name (DBinfo Dbname)."), QStringLiteral("name"));
    const QCommandLineOption headersOption(QStringLiteral("headers"),
                                           QStringLiteral("Print the column names before the rows."));
    parser.addOptions({userOption, passwordOption, serverOption, databaseOption, headersOption});
    parser.addPositionalArgument(QStringLiteral("statement"),
                                 QStringLiteral("The statement to run (default: read from standard input)."),
                                 QStringLiteral("[statement]"));

    // The parser takes the first element as the program name, so one is put ahead of the real
    // arguments.
    QStringList args{QStringLiteral("keldan-sql")};
    args << arguments;
    if (!parser.parse(args)) {
        err << usageError(QStringLiteral("keldan-sql"), parser, arguments);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        out << helpText(QStringLiteral("keldan-sql"), parser);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out << "keldan-sql " << QCoreApplication::applicationVersion() << "\n";
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // More than one positional argument usually means an unquoted statement split by the shell.
    if (positional.size() > 1) {
        err << "keldan-sql: give one statement in one argument (quote it), or none to read standard input.\n";
        return 2;
    }

    struct Setting {
        const char* key;
        const QCommandLineOption& option;
        QString value;
    };
    // The order is relied on by index below: 0 user, 1 password, 2 server, 3 database. The user
    // comes first, so it is already resolved when the password is looked up.
    Setting settingsUsed[] = {
        {"UserID", userOption, {}},
        {"Password", passwordOption, {}},
        {"ServerIP", serverOption, {}},
        {"Dbname", databaseOption, {}},
    };
    // Never opened when it is not a regular file: GetSetting() gives the
    // defaults then, and a key needed from it is reported.
    const QString storeProblem = settings::storeProblem();
    // The launcher's rule: a key reading "ERROR" counts as missing.
    const QString missing = QStringLiteral("ERROR");
    // When the store has no UserID, this reads "ERROR" and is compared against the chosen login
    // below.
    const QString storedUser = settings::GetSetting(QLatin1String(settings::kDbInfo), QStringLiteral("UserID"),
                                                    missing);
    for (Setting& s : settingsUsed) {
        if (parser.isSet(s.option)) {
            s.value = parser.value(s.option);
            continue;
        }
        if (&s.option == &passwordOption) {
            // As the database's own command-line tools: the environment,
            // then the store (for the store's own login only), then the
            // terminal; never needed on the command line.
            if (qEnvironmentVariableIsSet("SQLCMDPASSWORD")) {
                s.value = qEnvironmentVariable("SQLCMDPASSWORD");
                continue;
            }
            // The stored password is sent only when the chosen login is the store's own UserID.
            // With "-U other", the stored password is never sent.
            if (settingsUsed[0].value == storedUser) {
                s.value = settings::GetSetting(QLatin1String(settings::kDbInfo), QLatin1String(s.key), missing);
                if (s.value != missing)
                    continue;
            }
            // The server is not resolved yet (index 2), so the prompt reads it from the option or
            // the store, showing "?" when the store lacks it.
            const QString server = parser.isSet(serverOption)
                                       ? parser.value(serverOption)
                                       : settings::GetSetting(QLatin1String(settings::kDbInfo),
                                                              QStringLiteral("ServerIP"), QStringLiteral("?"));
            if (promptPassword(settingsUsed[0].value, server, &s.value))
                continue;
            err << "keldan-sql: no password for " << settingsUsed[0].value
                << ": set SQLCMDPASSWORD, run it at a terminal to be asked, or store it as " << settings::kDbInfo
                << " Password in " << settings::filePath() << ".\n";
            return 2;
        }
        // A store problem is reported only when a key must actually come from the store. With all
        // four values given on the command line, the store is never needed.
        if (!storeProblem.isEmpty()) {
            err << "keldan-sql: " << storeProblem << "\n";
            return 2;
        }
        s.value = settings::GetSetting(QLatin1String(settings::kDbInfo), QLatin1String(s.key), missing);
        if (s.value == missing) {
            err << "keldan-sql: the settings store " << settings::filePath() << " holds no " << settings::kDbInfo << " "
                << s.key << "; give it with -" << s.option.names().first() << ".\n";
            return 2;
        }
    }

    db::Connection conn(engines::backendFactoryFromEnvironment());
    try {
        conn.ConnectionString = buildConnectString(settingsUsed[0].value, settingsUsed[1].value, settingsUsed[2].value,
                                                   settingsUsed[3].value)
                                + engines::connectOptionsFromSite(nullptr);
        // Both values are set before Open(), which raises db::DbError on failure.
        conn.CursorLocation = 3;
        conn.ConnectionTimeout = 20;
        conn.Open();
    } catch (const db::DbError& e) {
        err << "keldan-sql: could not connect to " << settingsUsed[2].value << " / " << settingsUsed[3].value << ":\n";
        printErrors(err, e);
        return 2;
    }

    Runner runner(conn, out, err, parser.isSet(headersOption));
    if (!positional.isEmpty()) {
        // A statement of only ';' becomes empty and exits 0 without running anything.
        const QString sql = withoutTerminator(positional.first());
        if (sql.isEmpty())
            return 0;
        return runner.run(sql) ? 0 : 1;
    }

    // Running goes on after a failure: a script's later statements still
    // run, and the status tells that something failed.
    bool allRan = true;
    // Bytes that are not UTF-8 reach here as U+FFFD: stored so, a value
    // would change without a word.
    auto notUtf8 = [&err](const QString& text, qsizetype lineNumber) {
        const qsizetype at = text.indexOf(QChar(QChar::ReplacementCharacter));
        if (at < 0)
            return false;
        err << "keldan-sql: standard input is not valid UTF-8 (line " << lineNumber + text.left(at).count(u'\n')
            << "); nothing of it was run.\n";
        return true;
    };
    // The whole input is checked before anything runs, so one bad byte anywhere runs nothing and
    // exits 2.
    if (!streaming) {
        const QString script = in.readAll();
        if (notUtf8(script, 1))
            return 2;
        for (const QString& sql : splitScript(script))
            allRan = runner.run(sql) && allRan;
        return allRan ? 0 : 1;
    }
    // The default Statements mode lets both ';' and GO lines end a statement as soon as it is
    // typed.
    StatementSplitter splitter;
    QString line;
    qsizetype lineNumber = 0;
    while (in.readLineInto(&line)) {
        // A bad line is not given to the splitter. The remaining lines still go on, and the exit
        // status becomes 1.
        if (notUtf8(line, ++lineNumber)) {
            allRan = false;
            continue;
        }
        if (const auto sql = splitter.addLine(line))
            allRan = runner.run(*sql) && allRan;
    }
    // Runs a last statement typed without ';' before end of input, as with "select 1" followed by
    // Ctrl+D.
    if (const auto sql = splitter.finish())
        allRan = runner.run(*sql) && allRan;
    return allRan ? 0 : 1;
}

} // namespace keldan::tools
