#include "tests/support/testsupport.h"

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace keldan::test {

ScriptedPrompter::ScriptedPrompter()
{
    setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    setPrompter(nullptr);
}

int ScriptedPrompter::MsgBox(const QString& text, int style, const QString& title)
{
    shown.append(Shown{text, style, title, false, QString(), 0, 0});
    if (!answers.isEmpty())
        return answers.takeFirst();
    return (style & 7) == YesNo ? Yes : Ok;
}

QString ScriptedPrompter::InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                                   int leftTwips, int topTwips)
{
    shown.append(Shown{prompt, 0, title, true, defaultText, leftTwips, topTwips});
    return inputs.isEmpty() ? QString() : inputs.takeFirst();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

int WindowedPrompter::MsgBox(const QString& text, int style, const QString& title)
{
    // A second box of the same procedure returns to the same window.
    if (!m_returnTo)
        m_returnTo = QApplication::activeWindow();
    ++m_showing;
    {
        QWidget box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        if (!QTest::qWaitForWindowActive(&box))
            qWarning("message box not active");
    }
    --m_showing;
    QTimer::singleShot(0, &m_handBack, [this] {
        if (m_showing == 0 && m_returnTo) {
            m_returnTo->activateWindow();
            m_returnTo = nullptr;
        }
    });
    return ScriptedPrompter::MsgBox(text, style, title);
}

TempEnv::TempEnv()
{
    const QString root = m_dir.path();
    const std::pair<const char*, QString> vars[] = {
        {"XDG_CONFIG_HOME", root + QLatin1String("/config")},
        {"XDG_CONFIG_DIRS", root + QLatin1String("/site")},
        {"XDG_DATA_HOME", root + QLatin1String("/data")},
        {"KELDAN_SERVERS", serversRoot()},
        {"KELDAN_MODULES", QString()},
    };
    for (const auto& [name, value] : vars) {
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    resetDatabaseModule();
}

TempEnv::~TempEnv()
{
    resetDatabaseModule();
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

QString TempEnv::serversRoot() const
{
    return m_dir.path() + QLatin1String("/servers");
}

QString TempEnv::settingsFile() const
{
    return settings::filePath();
}

bool TempEnv::makeServer(const QString& address)
{
    using engine::ServerAdmin;
    QString error;
    const QString root = serversRoot();
    if (!ServerAdmin::serverExists(root, address) && !ServerAdmin::createServer(root, address, &error)) {
        qWarning("createServer: %s", qPrintable(error));
        return false;
    }
    if (!ServerAdmin::setLogin(root, address, QStringLiteral("sa"), QStringLiteral("tulip"), &error)
        || !ServerAdmin::createDatabase(root, address, QStringLiteral("OLJHJZN_HH"),
                                        ServerAdmin::embeddedSchema(), &error)) {
        qWarning("server setup: %s", qPrintable(error));
        return false;
    }
    const QString s = QLatin1String(settings::kDbInfo);
    settings::SaveSetting(s, QStringLiteral("UserID"), QStringLiteral("sa"));
    settings::SaveSetting(s, QStringLiteral("Password"), QStringLiteral("tulip"));
    settings::SaveSetting(s, QStringLiteral("ServerIP"), address);
    settings::SaveSetting(s, QStringLiteral("Dbname"), QStringLiteral("OLJHJZN_HH"));
    return ConnectDatabase();
}

void TempEnv::exec(const QStringList& statements)
{
    for (const QString& sql : statements) {
        try {
            dbConnection().Execute(sql);
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(QStringLiteral("fixture statement failed: %1\n%2").arg(sql, e.description())));
        }
    }
}

QString unwritableFolder(const QString& base)
{
    const QString folder = base + QLatin1String("/readonly/");
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther))
        return QString();
    QFile probe(folder + QLatin1String("probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return folder;
    probe.remove();
    return QStringLiteral("/proc/self/");
}

void typeOver(QWidget* field, const QString& text)
{
    field->setFocus();
    if (auto* box = qobject_cast<QComboBox*>(field))
        box->lineEdit()->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace keldan::test
