#include "engine/dialect.h"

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

inline bool isWordStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '#';
    return c.isLetter();
}

inline bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
               || u == '#' || u == '$' || u == '@';
    return c.isLetterOrNumber();
}

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Splits statement text into tokens. Unterminated literals, identifiers
// and comments run to the end of the text; SQLite reports them.
class Lexer {
public:
    explicit Lexer(QStringView s)
        : m_s(s)
    {
    }

    Token next()
    {
        Token t;
        t.begin = m_pos;
        const qsizetype n = m_s.size();
        if (m_pos >= n) {
            t.kind = Kind::End;
            t.end = n;
            return t;
        }
        const QChar c = m_s[m_pos];
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\f' || u == '\v') {
            while (m_pos < n && m_s[m_pos].isSpace())
                ++m_pos;
            t.kind = Kind::Space;
        } else if (u == '-' && m_pos + 1 < n && m_s[m_pos + 1] == u'-') {
            while (m_pos < n && m_s[m_pos] != u'\n')
                ++m_pos;
            t.kind = Kind::Comment;
        } else if (u == '/' && m_pos + 1 < n && m_s[m_pos + 1] == u'*') {
            const qsizetype close = m_s.indexOf(QLatin1String("*/"), m_pos + 2);
            m_pos = close < 0 ? n : close + 2;
            t.kind = Kind::Comment;
        } else if (u == '\'') {
            t.quoteBegin = m_pos;
            t.closed = skipQuoted(u'\'');
            t.kind = Kind::String;
        } else if ((u == 'N' || u == 'n') && m_pos + 1 < n && m_s[m_pos + 1] == u'\'') {
            ++m_pos;
            t.quoteBegin = m_pos;
            t.closed = skipQuoted(u'\'');
            t.kind = Kind::String;
        } else if (u == '"') {
            t.closed = skipQuoted(u'"');
            t.kind = Kind::Quoted;
        } else if (u == '[') {
            t.closed = skipQuoted(u']');
            t.kind = Kind::Quoted;
        } else if (u == '@') {
            ++m_pos;
            while (m_pos < n && isWordChar(m_s[m_pos]))
                ++m_pos;
            t.kind = Kind::Variable;
        } else if (isDigit(c) || (u == '.' && m_pos + 1 < n && isDigit(m_s[m_pos + 1]))) {
            skipNumber();
            t.kind = Kind::Number;
        } else if (isWordStart(c)) {
            while (m_pos < n && isWordChar(m_s[m_pos]))
                ++m_pos;
            t.kind = Kind::Word;
        } else {
            ++m_pos;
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

    qsizetype position() const { return m_pos; }

private:
    // Over a literal or identifier whose closing character is doubled
    // inside it ('It''s', [a]]b], "a""b").
    bool skipQuoted(char16_t close)
    {
        const qsizetype n = m_s.size();
        ++m_pos;
        while (m_pos < n) {
            if (m_s[m_pos] == close) {
                if (m_pos + 1 < n && m_s[m_pos + 1] == close) {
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
        const qsizetype n = m_s.size();
        if (m_s[m_pos] == u'0' && m_pos + 1 < n && (m_s[m_pos + 1] == u'x' || m_s[m_pos + 1] == u'X')) {
            m_pos += 2;
            while (m_pos < n && (isDigit(m_s[m_pos]) || QStringView(u"abcdefABCDEF").contains(m_s[m_pos])))
                ++m_pos;
            return;
        }
        while (m_pos < n && isDigit(m_s[m_pos]))
            ++m_pos;
        if (m_pos < n && m_s[m_pos] == u'.') {
            ++m_pos;
            while (m_pos < n && isDigit(m_s[m_pos]))
                ++m_pos;
        }
        if (m_pos < n && (m_s[m_pos] == u'e' || m_s[m_pos] == u'E')) {
            qsizetype p = m_pos + 1;
            if (p < n && (m_s[p] == u'+' || m_s[p] == u'-'))
                ++p;
            if (p < n && isDigit(m_s[p])) {
                m_pos = p;
                while (m_pos < n && isDigit(m_s[m_pos]))
                    ++m_pos;
            }
        }
    }

    QStringView m_s;
    qsizetype m_pos = 0;
};

inline QStringView text(QStringView s, const Token& t)
{
    return s.mid(t.begin, t.end - t.begin);
}

inline bool is(QStringView s, const Token& t, QLatin1String word)
{
    return t.kind == Kind::Word && text(s, t).compare(word, Qt::CaseInsensitive) == 0;
}

inline bool isPunct(QStringView s, const Token& t, char16_t c)
{
    return t.kind == Kind::Punct && s[t.begin] == c;
}

// Words after which an operator is a sign, not a binary operator.
bool isOperatorKeyword(QStringView word)
{
    static const QLatin1String words[] = {
        QLatin1String("select"), QLatin1String("where"),  QLatin1String("and"),  QLatin1String("or"),
        QLatin1String("not"),    QLatin1String("on"),     QLatin1String("when"), QLatin1String("then"),
        QLatin1String("else"),   QLatin1String("return"), QLatin1String("by"),   QLatin1String("set"),
        QLatin1String("values"), QLatin1String("in"),     QLatin1String("is"),   QLatin1String("like"),
        QLatin1String("between"), QLatin1String("having"), QLatin1String("case"), QLatin1String("distinct"),
        QLatin1String("all"),    QLatin1String("top"),    QLatin1String("as"),   QLatin1String("escape"),
    };
    for (const QLatin1String& w : words) {
        if (word.compare(w, Qt::CaseInsensitive) == 0)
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
        return !isOperatorKeyword(text(s, t));
    case Kind::Punct:
        return s[t.begin] == u')';
    default:
        return false;
    }
}

// Removes the surrounding quotes of a literal and un-doubles the inner ones.
QString literalValue(QStringView s, const Token& t)
{
    const QStringView body = s.mid(t.quoteBegin + 1, t.end - t.quoteBegin - 2);
    QString out = body.toString();
    out.replace(QLatin1String("''"), QLatin1String("'"));
    return out;
}

} // namespace

QString translate(QStringView sql)
{
    static const QLatin1String collate(" COLLATE TSQL");
    QString out;
    out.reserve(sql.size() + sql.size() / 4 + 32);

    Lexer lex(sql);
    Token prev;          // the previous significant token
    bool atStart = true; // at the start of a statement
    bool inPragma = false;
    for (Token t = lex.next(); t.kind != Kind::End; t = lex.next()) {
        switch (t.kind) {
        case Kind::Space:
        case Kind::Comment:
            out += text(sql, t);
            continue;
        case Kind::Word:
            if (atStart)
                inPragma = is(sql, t, QLatin1String("pragma"));
            if (t.end - t.begin == 6 && is(sql, t, QLatin1String("isnull"))
                && isPunct(sql, lex.peekSignificant(), u'('))
                out += QLatin1String("ifnull");
            else
                out += text(sql, t);
            break;
        case Kind::String:
            out += sql.mid(t.quoteBegin, t.end - t.quoteBegin);
            // An alias or a column default must stay a bare literal.
            if (t.closed && !inPragma && !is(sql, prev, QLatin1String("as")) && !is(sql, prev, QLatin1String("default")))
                out += collate;
            break;
        case Kind::Punct:
            if (sql[t.begin] == u'+' && endsOperand(sql, prev)
                && !(prev.kind == Kind::Number && lex.peekSignificant().kind == Kind::Number))
                out += QLatin1String("||");
            else
                out += text(sql, t);
            break;
        default:
            out += text(sql, t);
            break;
        }
        atStart = isPunct(sql, t, u';');
        if (atStart)
            inPragma = false;
        prev = t;
    }
    return out;
}

QString firstKeyword(QStringView sql)
{
    Lexer lex(sql);
    Token t = lex.nextSignificant();
    while (isPunct(sql, t, u';') || isPunct(sql, t, u'('))
        t = lex.nextSignificant();
    return t.kind == Kind::Word ? text(sql, t).toString().toUpper() : QString();
}

bool isBlank(QStringView sql)
{
    Lexer lex(sql);
    for (Token t = lex.nextSignificant(); t.kind != Kind::End; t = lex.nextSignificant()) {
        if (!isPunct(sql, t, u';'))
            return false;
    }
    return true;
}

CallParse parseProcedureCall(QStringView sql, ProcedureCall* call, QString* error)
{
    Lexer lex(sql);
    Token t = lex.nextSignificant();
    if (!is(sql, t, QLatin1String("exec")) && !is(sql, t, QLatin1String("execute")))
        return CallParse::NotACall;

    auto fail = [&](const Token& at) {
        if (error) {
            *error = at.kind == Kind::End
                         ? QStringLiteral("the procedure call ends too early")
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
