#pragma once
// What the fuzz targets share: a failed expectation ends the run with a
// message, as a crash does, so libFuzzer keeps the input that caused it.

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace keldan::fuzz {

[[noreturn]] inline void violated(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz expectation violated: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

inline void expect(bool ok, const char* what, const QString& detail = QString())
{
    if (!ok)
        violated(what, detail);
}

// The input as the program would hold it after reading UTF-8.
inline QString inputText(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace keldan::fuzz
