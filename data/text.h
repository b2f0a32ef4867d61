#pragma once
// Text helpers with the exact semantics the screens rely on: trimming
// removes blanks (U+0020) only, and a prefix of n characters of a shorter
// text is the whole text.

#include <QString>

namespace keldan {

inline QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

inline QString rtrimBlanks(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.left(e);
}

// The first n characters (the whole text when it is shorter).
inline QString leftChars(const QString& s, qsizetype n)
{
    return s.left(n);
}

// The screens keep their message texts as UTF-8 literals.
inline QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Printable ASCII only: what the keys type with no input method, so all
// that the login's boxes can send. A code or a password holding anything
// else (Hangul pasted in, say) could never be typed at the login.
inline bool isKeyboardText(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Upper case as the screens store codes and passwords.
inline QString upper(const QString& s)
{
    return s.toUpper();
}

} // namespace keldan
