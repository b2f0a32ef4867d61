#include "tests/support/testsupport.h"

#include "data/databasemodules.h"
#include "data/settings.h"
#include "engine/server.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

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

TempEnv::TempEnv()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldServers(qgetenv("KELDAN_SERVERS"))
{
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QLatin1String("/config")).toUtf8());
    qputenv("KELDAN_SERVERS", serversRoot().toUtf8());
    resetDatabaseModule();
}

TempEnv::~TempEnv()
{
    resetDatabaseModule();
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("KELDAN_SERVERS", m_oldServers);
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
