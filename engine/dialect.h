#pragma once
// The statement dialect of the embedded server: the Transact-SQL that the
// screens send, turned into SQLite in one pass over the text, and the
// stored procedure call "EXEC <name> @<param> = '<literal>'".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace keldan::engine::dialect {

// A statement in SQLite's terms: the text, and the values of its
// parameters ?1, ?2, ... in UTF-8.
struct Translation {
    QByteArray text;
    std::vector<QByteArray> values;
    // The first @variable of the text, if any: nothing declares variables
    // here, and SQLite would take one for an unbound parameter (NULL).
    QString variable;
    // For each closed string literal of the statement, in order: the index
    // into `values` of the parameter it became, or -1 where it stayed in
    // the text. The translation depends on a literal's own text only
    // through these: where every literal became a parameter, statements
    // that differ only in their literals (and are alike in which literals
    // are equal) have the same text.
    std::vector<int> literalParameters;
};

// Rewrites a T-SQL statement or batch into SQLite:
// - isnull(a, b) becomes ifnull(a, b) (ISNULL is an operator in SQLite);
// - N'..' loses its N;
// - in SELECT, INSERT, UPDATE and DELETE statements every string literal
//   becomes a parameter (equal literals share one), as SQL Server's simple
//   parameterization does: statements that differ only in their values
//   share one prepared statement. Elsewhere (CREATE, PRAGMA, ...) and as
//   an alias after AS, literals stay in the text;
// - a literal is followed by COLLATE TSQL, so literals and the expressions
//   built from them compare like the columns do; a literal that is the
//   right side of a comparison with a plain column, or a LIKE pattern, is
//   left without (the column's own collation already applies, and LIKE
//   ignores collations), which keeps the common WHERE clause short;
// - a binary "+" becomes tsql_add(left, right), which adds when either
//   value is a number and joins two character values, as SQL Server's "+"
//   does (a session registers the function); between two number literals
//   it stays as it is;
// - BEGIN TRAN[SACTION] [name] becomes BEGIN IMMEDIATE (the write lock is
//   taken at the start), COMMIT|ROLLBACK TRAN[SACTION] [name] plain
//   COMMIT|ROLLBACK;
// - everything else (comments, [bracketed] and "quoted" identifiers,
//   LEFT OUTER JOIN, ORDER BY 1, ...) passes through unchanged.
Translation translate(QStringView sql);

// The first keyword of the text in upper case (blanks and comments
// skipped), or an empty string when the text does not start with a word.
QString firstKeyword(QStringView sql);

// True when the (UTF-8) text holds only blanks, comments and semicolons.
bool isBlank(QByteArrayView sql);

struct Argument {
    QString name; // "@sSQL"; empty when passed by position
    QString value;
};

struct ProcedureCall {
    QString name;
    std::vector<Argument> arguments;
};

enum class CallParse { NotACall, Call, Malformed };

// Recognises "EXEC|EXECUTE [schema.]name [@p =] 'literal' [, ...] [;]".
// Literal values come back with their doubled quotes made single. On
// Malformed, `error` tells where the call stops making sense.
CallParse parseProcedureCall(QStringView sql, ProcedureCall* call, QString* error);

} // namespace keldan::engine::dialect
