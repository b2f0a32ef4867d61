#include "engine/dialect.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace keldan::engine::dialect {

namespace {

enum class Kind { End, Space, Comment, String, Word, Quoted, Number, Variable, Punct };

struct Token {
    Kind kind = Kind::End;
    qsizetype begin = 0;
    qsizetype end = 0;
    // String: where the quoted part starts (after an N prefix).
    qsizetype quoteBegin = 0;
    // String, Quoted: the closing quote was found.
    bool closed = true;
};

// Character classes of ASCII, looked up rather than tested one by one.
enum : unsigned char { kSpace = 1, kDigit = 2, kWordStart = 4, kWordChar = 8 };

constexpr auto kClasses = [] {
    std::array<unsigned char, 128> t{};
    for (char c : {' ', '\t', '\r', '\n', '\f', '\v'})
        t[static_cast<unsigned char>(c)] = kSpace;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = kDigit | kWordChar;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = t[c - 'a' + 'A'] = kWordStart | kWordChar;
    t['_'] = t['#'] = kWordStart | kWordChar;
    t['$'] = t['@'] = kWordChar;
    return t;
}();

inline bool isSpace(char16_t u)
{
    return u < 0x80 ? (kClasses[u] & kSpace) != 0 : QChar(u).isSpace();
}

inline bool isDigit(char16_t u)
{
    return u < 0x80 && (kClasses[u] & kDigit) != 0;
}

inline bool isWordStart(char16_t u)
{
    return u < 0x80 ? (kClasses[u] & kWordStart) != 0 : QChar(u).isLetter();
}

inline bool isWordChar(char16_t u)
{
    return u < 0x80 ? (kClasses[u] & kWordChar) != 0 : QChar(u).isLetterOrNumber();
}

inline char16_t lower(char16_t u)
{
    return (u >= 'A' && u <= 'Z') ? char16_t(u + ('a' - 'A')) : u;
}

// Splits statement text into tokens. Unterminated literals, identifiers
// and comments run to the end of the text; SQLite reports them.
class Lexer {
public:
    explicit Lexer(QStringView s) : m_s(s.utf16()), m_n(s.size()) {}

    Token next()
    {
        Token t;
        t.begin = m_pos;
        if (m_pos >= m_n) {
            t.kind = Kind::End;
            t.end = m_n;
            return t;
        }
        const char16_t u = m_s[m_pos];
        const char16_t u1 = m_pos + 1 < m_n ? m_s[m_pos + 1] : 0;
        if (isSpace(u)) {
            ++m_pos;
            while (m_pos < m_n && isSpace(m_s[m_pos]))
                ++m_pos;
            t.kind = Kind::Space;
        } else if (u == '-' && u1 == '-') {
            while (m_pos < m_n && m_s[m_pos] != '\n')
                ++m_pos;
            t.kind = Kind::Comment;
        } else if (u == '/' && u1 == '*') {
            m_pos += 2;
            while (m_pos < m_n && !(m_s[m_pos] == '*' && m_pos + 1 < m_n && m_s[m_pos + 1] == '/'))
                ++m_pos;
            m_pos = m_pos < m_n ? m_pos + 2 : m_n;
            t.kind = Kind::Comment;
        } else if (u == '\'') {
            t.quoteBegin = m_pos;
            t.closed = skipQuoted('\'');
            t.kind = Kind::String;
        } else if ((u == 'N' || u == 'n') && u1 == '\'') {
            ++m_pos;
            t.quoteBegin = m_pos;
            t.closed = skipQuoted('\'');
            t.kind = Kind::String;
        } else if (u == '"') {
            t.closed = skipQuoted('"');
            t.kind = Kind::Quoted;
        } else if (u == '[') {
            t.closed = skipQuoted(']');
            t.kind = Kind::Quoted;
        } else if (u == '@') {
            ++m_pos;
            while (m_pos < m_n && isWordChar(m_s[m_pos]))
                ++m_pos;
            t.kind = Kind::Variable;
        } else if (isDigit(u) || (u == '.' && isDigit(u1))) {
            skipNumber();
            t.kind = Kind::Number;
        } else if (isWordStart(u)) {
            ++m_pos;
            while (m_pos < m_n && isWordChar(m_s[m_pos]))
                ++m_pos;
            t.kind = Kind::Word;
        } else {
            // Two-character operators are one token, so that "<=" is known
            // as a comparison.
            const bool pair = (u == '<' && (u1 == '=' || u1 == '>')) || (u == '>' && u1 == '=')
                              || (u == '!' && u1 == '=') || (u == '=' && u1 == '=') || (u == '|' && u1 == '|');
            m_pos += pair ? 2 : 1;
            t.kind = Kind::Punct;
        }
        t.end = m_pos;
        return t;
    }

    // The next token that is neither blank nor comment.
    Token nextSignificant()
    {
        Token t;
        do {
            t = next();
        } while (t.kind == Kind::Space || t.kind == Kind::Comment);
        return t;
    }

    Token peekSignificant() const
    {
        Lexer copy = *this;
        return copy.nextSignificant();
    }

private:
    // Over a literal or identifier whose closing character is doubled
    // inside it ('It''s', [a]]b], "a""b").
    bool skipQuoted(char16_t close)
    {
        ++m_pos;
        while (m_pos < m_n) {
            if (m_s[m_pos] == close) {
                if (m_pos + 1 < m_n && m_s[m_pos + 1] == close) {
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return true;
            }
            ++m_pos;
        }
        return false;
    }

    void skipNumber()
    {
        auto isHex = [](char16_t c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); };
        if (m_s[m_pos] == '0' && m_pos + 1 < m_n && lower(m_s[m_pos + 1]) == 'x') {
            m_pos += 2;
            while (m_pos < m_n && isHex(m_s[m_pos]))
                ++m_pos;
            return;
        }
        while (m_pos < m_n && isDigit(m_s[m_pos]))
            ++m_pos;
        if (m_pos < m_n && m_s[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_n && isDigit(m_s[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_n && lower(m_s[m_pos]) == 'e') {
            qsizetype p = m_pos + 1;
            if (p < m_n && (m_s[p] == '+' || m_s[p] == '-'))
                ++p;
            if (p < m_n && isDigit(m_s[p])) {
                m_pos = p;
                while (m_pos < m_n && isDigit(m_s[m_pos]))
                    ++m_pos;
            }
        }
    }

    const char16_t* m_s;
    qsizetype m_n;
    qsizetype m_pos = 0;
};

inline QStringView text(QStringView s, const Token& t)
{
    return s.mid(t.begin, t.end - t.begin);
}

// A word token equal to `word` (lower case ASCII) without regard to case.
inline bool is(QStringView s, const Token& t, const char* word)
{
    if (t.kind != Kind::Word)
        return false;
    qsizetype i = t.begin;
    for (; *word; ++word, ++i) {
        if (i >= t.end || lower(s[i].unicode()) != char16_t(*word))
            return false;
    }
    return i == t.end;
}

inline bool isPunct(QStringView s, const Token& t, char16_t c)
{
    return t.kind == Kind::Punct && t.end - t.begin == 1 && s[t.begin] == c;
}

// Words after which an operator is a sign, not a binary operator.
bool isOperatorKeyword(QStringView s, const Token& t)
{
    static const char* const words[] = {
        "select", "where", "and", "or",   "not",     "on",     "when", "then",     "else", "return", "by", "set",
        "values", "in",    "is",  "like", "between", "having", "case", "distinct", "all",  "top",    "as", "escape",
    };
    for (const char* w : words) {
        if (is(s, t, w))
            return true;
    }
    return false;
}

// True when the token can end an operand, so that a following "+" joins
// two operands rather than signing the next one.
bool endsOperand(QStringView s, const Token& t)
{
    switch (t.kind) {
    case Kind::String:
    case Kind::Quoted:
    case Kind::Number:
    case Kind::Variable:
        return true;
    case Kind::Word:
        return !isOperatorKeyword(s, t);
    case Kind::Punct:
        return isPunct(s, t, u')');
    default:
        return false;
    }
}

bool isComparison(QStringView s, const Token& t)
{
    if (t.kind != Kind::Punct)
        return false;
    const QStringView op = text(s, t);
    return op == u"=" || op == u"<" || op == u">" || op == u"<=" || op == u">=" || op == u"<>" || op == u"!="
           || op == u"==";
}

// A token that names a column (possibly qualified: the last part of a.b).
bool isColumnName(QStringView s, const Token& t)
{
    return (t.kind == Kind::Word && !is(s, t, "end") && !is(s, t, "null")) || (t.kind == Kind::Quoted && t.closed);
}

// Removes the surrounding quotes of a literal and un-doubles the inner ones.
QString literalValue(QStringView s, const Token& t)
{
    const qsizetype from = t.quoteBegin + 1;
    const qsizetype to = t.end - 1;
    QString out(to - from, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = from; i < to; ++i) {
        *d++ = s[i];
        if (s[i] == u'\'')
            ++i; // the second of a doubled quote
    }
    out.truncate(d - out.constData());
    return out;
}

// A word after TRAN that starts the next statement, not a transaction name
// (T-SQL needs no semicolon between statements).
bool isStatementWord(QStringView s, const Token& t)
{
    static const char* const words[] = {"select", "insert", "update",  "delete", "with", "commit", "rollback",
                                        "begin",  "exec",   "execute", "save",   "set",  "to",     "work"};
    for (const char* w : words) {
        if (is(s, t, w))
            return true;
    }
    return false;
}

// "BEGIN|COMMIT|ROLLBACK TRAN[SACTION] [name]" at `t`, in SQLite's words:
// a transaction begun in T-SQL takes the write lock at once, as the
// screens' transactions do, so that one that reads and then writes waits
// for its turn instead of failing when it comes to write. Returns the
// SQLite text and moves `lex` past the statement, or returns nullptr.
const char* transactionStatement(QStringView s, const Token& t, Lexer& lex, Token* last)
{
    const bool begin = is(s, t, "begin");
    if (!begin && !is(s, t, "commit") && !is(s, t, "rollback"))
        return nullptr;
    Lexer ahead = lex;
    const Token tran = ahead.nextSignificant();
    if (!is(s, tran, "tran") && !is(s, tran, "transaction"))
        return nullptr;
    *last = tran;
    Lexer afterName = ahead;
    const Token name = afterName.nextSignificant();
    if (is(s, name, "to")) // SQLite's ROLLBACK TRANSACTION TO SAVEPOINT
        return nullptr;
    if ((name.kind == Kind::Word && !isStatementWord(s, name)) || (name.kind == Kind::Quoted && name.closed)) {
        *last = name;
        ahead = afterName;
    }
    lex = ahead;
    return begin ? "BEGIN IMMEDIATE" : is(s, t, "commit") ? "COMMIT" : "ROLLBACK";
}

// ---- "+" as SQL Server reads it ---------------------------------------------
//
// T-SQL's "+" adds when either side is a number and joins when both are
// character values; which it is can be told only from the values. Each
// binary "+" becomes tsql_add(left, right), a function of the session that
// looks at the values' types. The operands are found on the tokens: "+"
// binds weaker than "*", "/", "%" and COLLATE, as strongly as "-", and
// associates to the left.

// Words that cannot be an operand (or a function name) themselves.
bool isReservedWord(QStringView s, const Token& t)
{
    static const char* const words[] = {
        "select", "from",   "where",    "and",    "or",      "not",    "on",      "when",    "then",      "else",
        "as",     "by",     "set",      "values", "in",      "is",     "like",    "between", "having",    "distinct",
        "all",    "top",    "escape",   "return", "order",   "group",  "union",   "except",  "intersect", "into",
        "join",   "inner",  "outer",    "cross",  "full",    "limit",  "offset",  "asc",     "desc",      "exists",
        "update", "delete", "insert",   "with",   "glob",    "regexp", "match",   "collate", "case",      "end",
        "begin",  "commit", "rollback", "exec",   "execute", "using",  "natural",
    };
    for (const char* w : words) {
        if (is(s, t, w))
            return true;
    }
    return false;
}

class PlusRewrite {
public:
    PlusRewrite(QStringView s) : m_s(s)
    {
        Lexer lex(s);
        for (Token t = lex.nextSignificant(); t.kind != Kind::End; t = lex.nextSignificant())
            m_t.push_back(t);
        const int n = int(m_t.size());
        m_match.assign(size_t(n), -1);
        std::vector<int> parens, cases;
        for (int i = 0; i < n; ++i) {
            if (punct(i, u'(')) {
                parens.push_back(i);
            } else if (punct(i, u')') && !parens.empty()) {
                m_match[size_t(i)] = parens.back();
                m_match[size_t(parens.back())] = i;
                parens.pop_back();
            } else if (is(s, m_t[size_t(i)], "case")) {
                cases.push_back(i);
            } else if (is(s, m_t[size_t(i)], "end") && !cases.empty()) {
                m_match[size_t(i)] = cases.back();
                m_match[size_t(cases.back())] = i;
                cases.pop_back();
            }
        }
        for (int k = 1; k + 1 < n; ++k) {
            if (!punct(k, u'+') || !endsOperand(s, m_t[size_t(k - 1)]))
                continue;
            // Two numbers add as they are.
            if (m_t[size_t(k - 1)].kind == Kind::Number && m_t[size_t(k + 1)].kind == Kind::Number
                && (k < 2 || !highBinary(k - 2)) && (k + 2 >= n || !highBinary(k + 2)))
                continue;
            const int left = leftStart(k);
            const int right = rightEnd(k);
            if (left < 0 || right < 0)
                continue; // SQLite reads it as it can
            ++opens[m_t[size_t(left)].begin];
            ++closes[m_t[size_t(right)].begin];
            commas.insert(m_t[size_t(k)].begin);
        }
    }

    // By the token's start in the text: "tsql_add(" before it, ")" after
    // it, "," in place of the "+".
    QHash<qsizetype, int> opens;
    QHash<qsizetype, int> closes;
    QSet<qsizetype> commas;

private:
    bool punct(int i, char16_t c) const { return i >= 0 && i < int(m_t.size()) && isPunct(m_s, m_t[size_t(i)], c); }
    bool word(int i, const char* w) const { return i >= 0 && i < int(m_t.size()) && is(m_s, m_t[size_t(i)], w); }

    // "*", "/", "%", "||": bind stronger than "+".
    bool highBinary(int i) const
    {
        if (i < 0 || i >= int(m_t.size()) || m_t[size_t(i)].kind != Kind::Punct)
            return false;
        const QStringView op = text(m_s, m_t[size_t(i)]);
        return op == u"*" || op == u"/" || op == u"%" || op == u"||";
    }
    // Binary operators that the left operand of a "+" may hold.
    bool leftBinary(int i) const
    {
        if (highBinary(i))
            return true;
        if (i < 1 || m_t[size_t(i)].kind != Kind::Punct || !endsOperand(m_s, m_t[size_t(i - 1)]))
            return false;
        const QStringView op = text(m_s, m_t[size_t(i)]);
        return op == u"+" || op == u"-" || op == u"&" || op == u"|" || op == u"^";
    }
    bool sign(int i) const { return punct(i, u'-') || punct(i, u'+') || punct(i, u'~'); }

    bool identifier(int i) const
    {
        if (i < 0 || i >= int(m_t.size()))
            return false;
        const Token& t = m_t[size_t(i)];
        return (t.kind == Kind::Quoted && t.closed) || (t.kind == Kind::Word && !isReservedWord(m_s, t));
    }
    // A word before "(" that names a function (LEFT and RIGHT are functions
    // in T-SQL too).
    bool functionName(int i) const
    {
        return i >= 0 && m_t[size_t(i)].kind == Kind::Word
               && (!isReservedWord(m_s, m_t[size_t(i)]) || word(i, "left") || word(i, "right"));
    }
    bool value(int i) const
    {
        if (i < 0 || i >= int(m_t.size()))
            return false;
        const Kind k = m_t[size_t(i)].kind;
        return k == Kind::String || k == Kind::Number || k == Kind::Variable || word(i, "null");
    }

    // The first token of the operand that ends at token i, or -1.
    int primaryStart(int i) const
    {
        if (i < 0)
            return -1;
        if (punct(i, u')')) {
            const int open = m_match[size_t(i)];
            if (open < 0)
                return -1;
            return functionName(open - 1) ? open - 1 : open;
        }
        if (word(i, "end"))
            return m_match[size_t(i)];
        if (value(i))
            return i;
        if (identifier(i)) {
            if (word(i - 1, "collate"))
                return primaryStart(i - 2);
            int s = i;
            while (punct(s - 1, u'.') && identifier(s - 2))
                s -= 2;
            return s;
        }
        return -1;
    }

    // The last token of the operand that starts at token i, or -1.
    int primaryEnd(int i) const
    {
        if (i >= int(m_t.size()))
            return -1;
        if (punct(i, u'('))
            return m_match[size_t(i)];
        if (word(i, "case"))
            return m_match[size_t(i)];
        if (value(i))
            return i;
        if (functionName(i) && punct(i + 1, u'('))
            return m_match[size_t(i + 1)];
        if (identifier(i)) {
            int e = i;
            while (punct(e + 1, u'.') && identifier(e + 2))
                e += 2;
            return e;
        }
        return -1;
    }

    int leftStart(int k) const
    {
        int i = k - 1;
        for (;;) {
            int s = primaryStart(i);
            if (s < 0)
                return -1;
            while (sign(s - 1) && (s - 2 < 0 || !endsOperand(m_s, m_t[size_t(s - 2)])))
                --s;
            if (!leftBinary(s - 1))
                return s;
            i = s - 2;
        }
    }

    int rightEnd(int k) const
    {
        int i = k + 1;
        for (;;) {
            while (sign(i))
                ++i;
            int e = primaryEnd(i);
            if (e < 0)
                return -1;
            while (word(e + 1, "collate") && identifier(e + 2))
                e += 2;
            if (!highBinary(e + 1))
                return e;
            i = e + 2;
        }
    }

    QStringView m_s;
    std::vector<Token> m_t;
    std::vector<int> m_match; // the other parenthesis, or CASE and its END
};

} // namespace

Translation translate(QStringView sql)
{
    Translation result;
    // Unchanged text is copied in spans; only the rewritten tokens are
    // written one by one.
    QString out;
    out.reserve(sql.size() + sql.size() / 2 + 32);
    qsizetype copied = 0;
    auto copyUpTo = [&](qsizetype pos) {
        out.append(sql.mid(copied, pos - copied));
        copied = pos;
    };

    std::optional<PlusRewrite> plus;
    if (sql.contains(u'+'))
        plus.emplace(sql);
    Lexer lex(sql);
    Token prev; // the previous significant token
    Token prev2; // the one before it
    bool atStart = true; // at the start of a statement
    bool parameters = false; // literals of this statement become parameters
    bool inPragma = false;
    for (Token t = lex.next(); t.kind != Kind::End; t = lex.next()) {
        if (t.kind == Kind::Space || t.kind == Kind::Comment)
            continue;
        const qsizetype tokenBegin = t.begin;
        if (plus) {
            if (const int n = plus->opens.value(tokenBegin)) {
                copyUpTo(t.begin);
                for (int i = 0; i < n; ++i)
                    out.append(QLatin1String("tsql_add("));
            }
        }
        switch (t.kind) {
        case Kind::Word:
            if (atStart) {
                Token last;
                if (const char* statement = transactionStatement(sql, t, lex, &last)) {
                    copyUpTo(t.begin);
                    out.append(QLatin1String(statement));
                    copied = last.end;
                    t = last;
                    break;
                }
                inPragma = is(sql, t, "pragma");
                parameters = is(sql, t, "select") || is(sql, t, "insert") || is(sql, t, "update")
                             || is(sql, t, "delete") || is(sql, t, "with") || is(sql, t, "values")
                             || is(sql, t, "replace");
            }
            if (is(sql, t, "isnull") && isPunct(sql, lex.peekSignificant(), u'(')) {
                copyUpTo(t.begin);
                out.append(QLatin1String("ifnull"));
                copied = t.end;
            }
            break;
        case Kind::String: {
            if (!t.closed)
                break;
            if (inPragma || is(sql, prev, "as") || is(sql, prev, "default")) {
                result.literalParameters.push_back(-1);
                break; // an alias or a default must stay a bare literal
            }
            copyUpTo(t.begin);
            if (parameters) {
                QByteArray value = literalValue(sql, t).toUtf8();
                size_t n = 0;
                while (n < result.values.size() && result.values[n] != value)
                    ++n;
                if (n == result.values.size())
                    result.values.push_back(std::move(value));
                result.literalParameters.push_back(int(n));
                out.append(u'?');
                out.append(QString::number(n + 1));
            } else {
                result.literalParameters.push_back(-1);
                out.append(sql.mid(t.quoteBegin, t.end - t.quoteBegin));
            }
            copied = t.end;
            const bool plain = is(sql, prev, "like") || (isComparison(sql, prev) && isColumnName(sql, prev2));
            if (!plain)
                out.append(QLatin1String(" COLLATE TSQL"));
            break;
        }
        case Kind::Variable:
            if (result.variable.isEmpty())
                result.variable = text(sql, t).toString();
            break;
        case Kind::Punct:
            if (plus && plus->commas.contains(t.begin)) {
                copyUpTo(t.begin);
                out.append(u',');
                copied = t.end;
            }
            break;
        default:
            break;
        }
        if (plus) {
            if (const int n = plus->closes.value(tokenBegin)) {
                copyUpTo(std::max(copied, t.end));
                for (int i = 0; i < n; ++i)
                    out.append(u')');
            }
        }
        atStart = isPunct(sql, t, u';');
        if (atStart)
            inPragma = parameters = false;
        prev2 = prev;
        prev = t;
    }
    if (copied == 0) {
        result.text = sql.toUtf8();
    } else {
        out.append(sql.mid(copied));
        result.text = out.toUtf8();
    }
    return result;
}

QString firstKeyword(QStringView sql)
{
    Lexer lex(sql);
    Token t = lex.nextSignificant();
    while (isPunct(sql, t, u';') || isPunct(sql, t, u'('))
        t = lex.nextSignificant();
    return t.kind == Kind::Word ? text(sql, t).toString().toUpper() : QString();
}

bool isBlank(QByteArrayView sql)
{
    const char* p = sql.data();
    const char* end = p + sql.size();
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p < end && !(*p == '*' && p + 1 < end && p[1] == '/'))
                ++p;
            p = p < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

CallParse parseProcedureCall(QStringView sql, ProcedureCall* call, QString* error)
{
    Lexer lex(sql);
    Token t = lex.nextSignificant();
    if (!is(sql, t, "exec") && !is(sql, t, "execute"))
        return CallParse::NotACall;

    auto fail = [&](const Token& at) {
        if (error) {
            *error = at.kind == Kind::End ? QStringLiteral("the procedure call ends too early")
                                          : QStringLiteral("near \"%1\"").arg(text(sql, at).left(40).toString());
        }
        return CallParse::Malformed;
    };

    // [database.][schema.]name: the last part names the procedure.
    t = lex.nextSignificant();
    for (;;) {
        if (t.kind == Kind::Word) {
            call->name = text(sql, t).toString();
        } else if (t.kind == Kind::Quoted && t.closed) {
            QString name = text(sql, t).mid(1).toString();
            const QChar close = sql[t.begin] == u'[' ? QChar(u']') : QChar(u'"');
            name.chop(1);
            name.replace(QString(2, close), QString(close));
            call->name = name;
        } else {
            return fail(t);
        }
        t = lex.nextSignificant();
        if (!isPunct(sql, t, u'.'))
            break;
        t = lex.nextSignificant();
    }

    call->arguments.clear();
    while (t.kind != Kind::End && !isPunct(sql, t, u';')) {
        Argument arg;
        if (t.kind == Kind::Variable) {
            arg.name = text(sql, t).toString();
            t = lex.nextSignificant();
            if (!isPunct(sql, t, u'='))
                return fail(t);
            t = lex.nextSignificant();
        }
        if (t.kind == Kind::String) {
            if (!t.closed)
                return fail(t);
            arg.value = literalValue(sql, t);
        } else if (t.kind == Kind::Number) {
            arg.value = text(sql, t).toString();
        } else {
            return fail(t);
        }
        call->arguments.push_back(std::move(arg));
        t = lex.nextSignificant();
        if (isPunct(sql, t, u','))
            t = lex.nextSignificant();
        else if (t.kind != Kind::End && !isPunct(sql, t, u';'))
            return fail(t);
    }
    // Only blanks, comments and semicolons may follow the call.
    while (t.kind != Kind::End) {
        if (!isPunct(sql, t, u';'))
            return fail(t);
        t = lex.nextSignificant();
    }
    return CallParse::Call;
}

} // namespace keldan::engine::dialect
