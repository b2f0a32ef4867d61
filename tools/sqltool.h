#pragma once
// keldan-sql: runs statements on the database of the connection settings,
// the way the launcher sends them: SELECT through COMMON_SP into the shared
// record set, anything else directly on the connection.

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;
class QTextStream;

namespace keldan::tools {

// Cuts a script into what is sent to the server, line by line. A line
// holding only GO (any case, blanks around it) ends a batch; in the mode
// Statements a ';' at the end of a line ends a statement as well (the ';'
// is dropped), in the mode Batches it is part of the batch, which goes to
// the server whole. Neither counts inside a literal, a bracketed name or a
// comment. Blank lines between statements do nothing, and a piece holding
// nothing but comments is not sent.
class StatementSplitter {
public:
    enum class Mode { Statements, Batches };
    explicit StatementSplitter(Mode mode = Mode::Statements) : m_mode(mode) {}

    // Takes one line (without its line break); returns a statement when
    // this line completes one.
    std::optional<QString> addLine(const QString& line);
    // The statement left unfinished at the end of the input, if any.
    std::optional<QString> finish();
    // Whether a GO line has ended something so far.
    bool sawGo() const { return m_sawGo; }

private:
    std::optional<QString> take();

    Mode m_mode;
    QStringList m_lines;
    QChar m_close; // the character that ends the open literal or name, or null
    bool m_blockComment = false;
    bool m_code = false; // the piece holds something besides blanks and comments
    bool m_sawGo = false;
};

// A whole script cut into what is sent: a script with GO lines is a
// Transact-SQL batch script, cut at its GO lines only (a procedure's body
// keeps its ';'); one without is cut at ';' at the ends of lines.
QStringList splitScript(const QString& script);

// QCommandLineParser's help with the program's own name in its usage line.
QString helpText(const QString& program, const QCommandLineParser& parser);

// The message for a command line that QCommandLineParser refused, naming
// the program and the option as it was typed, and pointing to --help.
QString usageError(const QString& program, const QCommandLineParser& parser, const QStringList& arguments);

// True when the statement begins with the word SELECT (any case, after
// blanks).
bool isSelectStatement(const QString& sql);

// The command line of keldan-sql (arguments without the program name);
// statements come from `in` when none is given: read whole and cut by
// splitScript(), or, when `streaming` (someone typing at a terminal), run
// as each ';' or GO line completes one. Returns the exit status: 0 all
// statements ran, 1 a statement failed, 2 no connection or bad usage.
int sqlMain(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err, bool streaming = false);

} // namespace keldan::tools
