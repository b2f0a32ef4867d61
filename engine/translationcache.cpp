#include "engine/translationcache.h"

#include <algorithm>

namespace keldan::engine {

namespace {

// Shapes kept per session; more than the screens and the launcher send.
constexpr qsizetype kMostShapes = 256;

// A statement with more literals than this (a long INSERT of many rows) is
// not sent twice alike; it is not worth a shape.
constexpr size_t kMostLiterals = 64;

void appendNumber(QString* out, size_t number)
{
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number);
    while (n)
        out->append(QChar(digits[--n]));
}

// Past the end of a quoted part that starts at `at` (the opening character)
// and whose closing character doubles inside it; `closed` says whether the
// closing character was found.
qsizetype skipQuoted(QStringView s, qsizetype at, char16_t close, bool* closed)
{
    const qsizetype n = s.size();
    for (qsizetype i = at + 1; i < n; ++i) {
        if (s[i] == close) {
            if (i + 1 < n && s[i + 1] == close) {
                ++i;
                continue;
            }
            *closed = true;
            return i + 1;
        }
    }
    *closed = false;
    return n;
}

// A literal's value: its contents with doubled quotes made single, in
// UTF-8. Codes, IDs and passwords are ASCII: written straight into the
// buffer the value had before, they cost no allocation.
void setLiteralValue(QByteArray* value, QStringView contents)
{
    value->resize(contents.size());
    char* to = value->data();
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const char16_t c = contents[i].unicode();
        if (c >= 0x80) {
            QString text;
            text.reserve(contents.size());
            for (qsizetype k = 0; k < contents.size(); ++k) {
                text.append(contents[k]);
                if (contents[k] == u'\'')
                    ++k;
            }
            *value = text.toUtf8();
            return;
        }
        *to++ = char(c);
        if (c == u'\'')
            ++i;
    }
    value->truncate(to - value->constData());
}

} // namespace

namespace dialect {

bool shapeOf(QStringView sql, QString* shape, std::vector<std::pair<qsizetype, qsizetype>>* literals)
{
    shape->resize(0);
    literals->clear();
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = sql[i].unicode();
        // Most characters start nothing.
        if (c > u'[' || (c != u'\'' && c != u'"' && c != u'[' && c != u'-' && c != u'/')) {
            ++i;
            continue;
        }
        const char16_t next = i + 1 < n ? sql[i + 1].unicode() : 0;
        bool closed = true;
        switch (c) {
        case u'\'': {
            const qsizetype end = skipQuoted(sql, i, u'\'', &closed);
            if (!closed || literals->size() == kMostLiterals)
                return false;
            const QStringView contents = sql.mid(i + 1, end - i - 2);
            size_t first = 0;
            while (first < literals->size()
                   && sql.mid((*literals)[first].first, (*literals)[first].second - (*literals)[first].first)
                          != contents)
                ++first;
            shape->append(sql.mid(copied, i + 1 - copied));
            appendNumber(shape, first);
            copied = end - 1;
            literals->emplace_back(i + 1, end - 1);
            i = end;
            break;
        }
        case u'"':
            i = skipQuoted(sql, i, u'"', &closed);
            break;
        case u'[':
            i = skipQuoted(sql, i, u']', &closed);
            break;
        case u'-':
            if (next == u'-') {
                while (i < n && sql[i] != u'\n')
                    ++i;
            } else {
                ++i;
            }
            break;
        case u'/':
            if (next == u'*') {
                i += 2;
                while (i < n && !(sql[i] == u'*' && i + 1 < n && sql[i + 1] == u'/'))
                    ++i;
                i = i < n ? i + 2 : n;
            } else {
                ++i;
            }
            break;
        default:
            ++i;
            break;
        }
    }
    shape->append(sql.mid(copied));
    return true;
}

} // namespace dialect

const dialect::Translation& TranslationCache::translate(QStringView sql)
{
    if (!dialect::shapeOf(sql, &m_shape, &m_literals)) {
        m_current = dialect::translate(sql);
        return m_current;
    }
    const auto it = m_entries.constFind(m_shape);
    if (it != m_entries.cend() && it->reusable) {
        dialect::Translation& t = m_current;
        t.text = it->text;
        t.variable.clear();
        t.literalParameters.clear();
        t.values.resize(size_t(it->parameterCount));
        // Parameters are numbered in the order their first literal comes;
        // a literal equal to an earlier one shares its parameter.
        int given = 0;
        for (size_t k = 0; k < m_literals.size(); ++k) {
            if (it->parameters[k] == given)
                setLiteralValue(&t.values[size_t(given++)],
                                sql.mid(m_literals[k].first, m_literals[k].second - m_literals[k].first));
        }
        return t;
    }
    m_current = dialect::translate(sql);
    const dialect::Translation& t = m_current;
    if (it != m_entries.cend() || !t.variable.isEmpty())
        return t;
    Entry entry;
    // Every literal a parameter, and each found by both: then the text is
    // the same for every statement of this shape.
    entry.reusable = t.literalParameters.size() == m_literals.size()
                     && std::none_of(t.literalParameters.begin(), t.literalParameters.end(),
                                     [](int p) { return p < 0; });
    if (entry.reusable) {
        entry.text = t.text;
        entry.parameters = t.literalParameters;
        entry.parameterCount = int(t.values.size());
    }
    if (m_entries.size() >= kMostShapes)
        m_entries.clear();
    m_entries.insert(m_shape, std::move(entry));
    return t;
}

} // namespace keldan::engine
