#pragma once
// The translations a session keeps, by the shape of the statement: its
// text with the contents of its string literals left out. The screens send
// the same few statements again and again with other values; one that has
// been translated before is only scanned for its literals, and the values
// are taken from them.

#include "engine/dialect.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace keldan::engine {

class TranslationCache {
public:
    // The text, values and variable that dialect::translate(sql) gives,
    // taken from the cache where a statement of the same shape was
    // translated before (literalParameters is then left empty). Valid until
    // the next call; the values' buffers are used again by it.
    const dialect::Translation& translate(QStringView sql);

    void clear() { m_entries.clear(); }

private:
    struct Entry {
        // Empty when a literal of this shape stays in the text: such a
        // statement is translated every time.
        QByteArray text;
        // The parameter index of each literal, as in the translation.
        std::vector<int> parameters;
        int parameterCount = 0;
        bool reusable = false;
    };

    QHash<QString, Entry> m_entries;
    dialect::Translation m_current;
    // Of the statement being translated: where its literals' contents lie.
    std::vector<std::pair<qsizetype, qsizetype>> m_literals;
    QString m_shape;
};

namespace dialect {

// The shape of `sql`: its text with the contents of each string literal
// replaced by the number of the first literal that is equal to it (so that
// statements alike in which of their literals are equal share a shape),
// and where those contents lie (begin, end, quotes excluded). False for a
// text with an unterminated literal, which has no shape. Literals are
// found exactly as the translation finds them: outside comments and
// quoted identifiers.
bool shapeOf(QStringView sql, QString* shape, std::vector<std::pair<qsizetype, qsizetype>>* literals);

} // namespace dialect

} // namespace keldan::engine
