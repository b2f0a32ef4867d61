#include "launcher/globalum.h"

#include "data/databasemodules.h"
#include "data/prompter.h"
#include "data/settings.h"
#include "data/text.h"
#include "launcher/fontpreload.h"
#include "launcher/frmkeldan.h"
#include "launcher/platform.h"

#include <QCoreApplication>

#include <cstdio>

namespace keldan {

QString ExeFolder;
QString ModuleFolder;
QString ReconnectText;
QString SelSysCode;
QString ValidateResult;

namespace {

const QString kSystemError = QStringLiteral("System Error");

void saveDbInfo(const char* key, const QString& value)
{
    settings::SaveSetting(QLatin1String(settings::kDbInfo), QLatin1String(key), value);
}

// Cuts the text before the first comma off ReconnectText into `field`;
// the rest loses its outer blanks.
bool takeField(QString& field)
{
    const qsizetype comma = ReconnectText.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    field = ReconnectText.left(comma);
    ReconnectText = trimBlanks(ReconnectText.mid(comma + 1));
    return true;
}

} // namespace

void InitDbSettings()
{
    // The store holds the database password: one that was left readable by
    // others is made private before the launcher reads it.
    QString problem;
    if (!settings::protectStore(&problem))
        std::fprintf(stderr, "KELDAN: %s\n", qPrintable(problem));

    // Defaults only for a store that has never held settings: values saved
    // at the reconnect prompt must survive the next start.
    try {
        if (settings::hasSetting(QLatin1String(settings::kDbInfo), QStringLiteral("UserID")))
            return;
        // The machine's administrator may set other defaults in the site
        // file; a key it lacks keeps the built-in default.
        QMap<QString, QString> site;
        if (!settings::readSiteDbInfo(&site, &problem)) {
            std::fprintf(stderr, "KELDAN: %s\n", qPrintable(problem));
            site.clear();
        }
        saveDbInfo("UserID", site.value(QStringLiteral("UserID"), QStringLiteral("sa")));
        saveDbInfo("Password", site.value(QStringLiteral("Password"), QStringLiteral("tulip")));
        saveDbInfo("ServerIP", site.value(QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")));
        saveDbInfo("Dbname", site.value(QStringLiteral("Dbname"), QStringLiteral("OLJHJZN_HH")));
    } catch (const settings::SettingsError& e) {
        prompter().MsgBox(e.description());
    }
}

bool ParseReconnectInput()
{
    if (!takeField(DbUserID) || !takeField(DbPassword) || !takeField(DbServerIP))
        return false;
    DbName = trimBlanks(ReconnectText);
    saveDbInfo("UserID", DbUserID);
    saveDbInfo("Password", DbPassword);
    saveDbInfo("ServerIP", DbServerIP);
    saveDbInfo("Dbname", DbName);
    return true;
}

frmKELDAN* Main()
{
    ExeFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    InitDbSettings();

    const bool connected = ConnectDatabase();
    waitForFontConfiguration();
    if (!connected) {
        ReconnectText = prompter().InputBox(
            QStringLiteral("데이터베이스 접속실패! LoginID,Password,ServerIP,DBname을 순서대로 입력해 주십시오"),
            QStringLiteral("데이터베이스 재접속"),
            DbUserID + QLatin1Char(',') + DbPassword + QLatin1Char(',') + DbServerIP + QLatin1Char(',') + DbName,
            200, 8300);
        if (trimBlanks(ReconnectText).isEmpty()) {
            prompter().MsgBox(QStringLiteral("시스템을 종료합니다 !!! 입력사항 확인이 필요하시면 전산실로 연락하시기 바랍니다."),
                              Prompter::Critical, kSystemError);
            EndProgram(1);
        }
        bool parsed = false;
        try {
            parsed = ParseReconnectInput();
        } catch (const settings::SettingsError& e) {
            prompter().MsgBox(e.description());
        }
        if (!parsed) {
            prompter().MsgBox(QStringLiteral("데이터베이스 정보입력 실패 !!! 전산실 확인요망"), Prompter::Critical,
                              kSystemError);
            EndProgram(1);
        }
        if (!ConnectDatabase()) {
            prompter().MsgBox(QStringLiteral("데이터베이스 접속 실패 !!! 전산실 연락바람"), Prompter::Critical,
                              kSystemError);
            EndProgram(1);
        }
    }

    auto* window = new frmKELDAN();
    window->show();
    return window;
}

} // namespace keldan
