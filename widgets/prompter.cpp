#include "widgets/prompter.h"

#include <QCoreApplication>

#include <cstdio>

namespace keldan {

namespace {

// Used until the program installs the real one: a program without a screen
// (a tool, a test that forgot to script its answers) must never block.
class ConsolePrompter : public Prompter {
public:
    int MsgBox(const QString& text, int style, const QString& title) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title.isEmpty() ? defaultTitle() : title), qPrintable(text));
        return (style & 7) == YesNo ? No : Ok;
    }

    QString InputBox(const QString& prompt, const QString& title, const QString&, int, int) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(prompt));
        return QString();
    }
};

ConsolePrompter g_console;
Prompter* g_prompter = nullptr;

} // namespace

Prompter& prompter()
{
    return g_prompter ? *g_prompter : g_console;
}

void setPrompter(Prompter* p)
{
    g_prompter = p;
}

QString defaultTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("keldan") : name;
}

} // namespace keldan
