#pragma once
// keldan-sql: runs statements on the database of the connection settings,
// the way the launcher sends them: SELECT through COMMON_SP into the shared
// record set, anything else directly on the connection.

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace keldan::tools {

// Cuts standard input into statements. A statement ends with a ';' at the
// end of a line (outside quotes and comments; the ';' is dropped) or with
// a line holding only GO; blank lines between statements do nothing.
class StatementSplitter {
public:
    // Takes one line (without its line break); returns a statement when
    // this line completes one.
    std::optional<QString> addLine(const QString& line);
    // The statement left unfinished at the end of the input, if any.
    std::optional<QString> finish();

private:
    std::optional<QString> take();

    QStringList m_lines;
    QChar m_quote;              // the open quote, or null outside quotes
    bool m_blockComment = false;
};

// True when the statement begins with the word SELECT (any case, after
// blanks).
bool isSelectStatement(const QString& sql);

// The command line of keldan-sql (arguments without the program name);
// statements come from `in` when none is given. Returns the exit status:
// 0 all statements ran, 1 a statement failed, 2 no connection or bad usage.
int sqlMain(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace keldan::tools
