#include "launcher/globalum.h"

#include "core/session.h"
#include "data/settings.h"
#include "data/text.h"
#include "launcher/fontpreload.h"
#include "launcher/frmkeldan.h"
#include "launcher/platform.h"
#include "widgets/fieldrules.h"
#include "widgets/prompter.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

namespace keldan {

namespace {

const QString kSystemError = QStringLiteral("System Error");

void saveDbInfo(const char* key, const QString& value)
{
    settings::SaveSetting(QLatin1String(settings::kDbInfo), QLatin1String(key), value);
}

// Cuts the text before the first comma off `rest` into `field`; the rest
// loses its outer blanks.
bool takeField(QString& rest, QString& field)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    field = rest.left(comma);
    rest = trimBlanks(rest.mid(comma + 1));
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
    trapErrors([&] {
        if (settings::hasSetting(QLatin1String(settings::kDbInfo), QStringLiteral("UserID")))
            return;
        // The machine's administrator may set other defaults in the site
        // file; a key it lacks keeps the built-in default.
        QMap<QString, QString> site;
        problem.clear();
        if (!settings::readSiteDbInfo(&site, &problem))
            site.clear();
        if (!problem.isEmpty())
            std::fprintf(stderr, "KELDAN: %s\n", qPrintable(problem));
        saveDbInfo("UserID", site.value(QStringLiteral("UserID"), QStringLiteral("sa")));
        saveDbInfo("Password", site.value(QStringLiteral("Password"), QStringLiteral("tulip")));
        saveDbInfo("ServerIP", site.value(QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")));
        saveDbInfo("Dbname", site.value(QStringLiteral("Dbname"), QStringLiteral("OLJHJZN_HH")));
    });
}

bool ParseReconnectInput(const QString& line, DbSettings& s)
{
    QString rest = line;
    if (!takeField(rest, s.userID) || !takeField(rest, s.password))
        return false;
    // A server address with its port ("SRV,1533", as the box itself shows
    // such a stored address) keeps the port: the digits right after the
    // address's comma, up to the next comma.
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    const qsizetype next = comma < 0 ? -1 : rest.indexOf(QLatin1Char(','), comma + 1);
    const QString port = next < 0 ? QString() : rest.mid(comma + 1, next - comma - 1);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (digits.match(port).hasMatch()) {
        s.serverIP = rest.left(next);
        rest = trimBlanks(rest.mid(next + 1));
    } else if (!takeField(rest, s.serverIP)) {
        return false;
    }
    s.dbName = trimBlanks(rest);
    saveDbInfo("UserID", s.userID);
    saveDbInfo("Password", s.password);
    saveDbInfo("ServerIP", s.serverIP);
    saveDbInfo("Dbname", s.dbName);
    return true;
}

void showConnectFailure(const ConnectResult& result)
{
    if (result.ok)
        return;
    if (!result.missingMessage.isEmpty()) {
        prompter().MsgBox(result.missingMessage, Prompter::Critical, kSystemError);
        return;
    }
    if (result.errors.empty()) {
        prompter().MsgBox(result.description);
        return;
    }
    for (const db::ErrorEntry& entry : result.errors)
        prompter().MsgBox(connectErrorText(result.description, entry));
}

bool ConnectDatabase(core::Session& session)
{
    const ConnectResult result = session.ConnectDatabase();
    // On a machine nobody has set up, the embedded engine's "no server at
    // this address" only confuses: the user needs the administrator, and
    // no address typed into the reconnect box would help.
    if (!result.ok && session.unconfigured && !result.errors.empty()
        && result.errors.front().sqlState == QLatin1String("08001") && result.errors.front().nativeError == 17) {
        prompter().MsgBox(QStringLiteral("이 컴퓨터에는 ERP 데이터베이스 서버가 설정되어 있지 않습니다.\n"
                                         "전산실에 KELDAN 사이트 설정 파일(%1)을 요청하십시오: "
                                         "데이터베이스 엔진, 서버주소, DB명, 로그인.\n"
                                         "체험용 데모 서버는 keldan-demo 명령으로 만듭니다.")
                              .arg(settings::siteFilePath()),
                          Prompter::Critical, kSystemError);
        EndProgram(1);
    }
    showConnectFailure(result);
    return result.ok;
}

frmKELDAN* Main(core::Session& session)
{
    session.exeFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    InitDbSettings();

    const bool connected = ConnectDatabase(session);
    waitForFontConfiguration();
    if (!connected) {
        const DbSettings& s = session.settings;
        const QString reconnectText = prompter().InputBox(
            QStringLiteral("데이터베이스 접속실패! LoginID,Password,ServerIP,DBname을 순서대로 입력해 주십시오"),
            QStringLiteral("데이터베이스 재접속"),
            s.userID + QLatin1Char(',') + s.password + QLatin1Char(',') + s.serverIP + QLatin1Char(',') + s.dbName, 200,
            8300);
        if (trimBlanks(reconnectText).isEmpty()) {
            prompter().MsgBox(QStringLiteral(
                                  "시스템을 종료합니다 !!! 입력사항 확인이 필요하시면 전산실로 연락하시기 바랍니다."),
                              Prompter::Critical, kSystemError);
            EndProgram(1);
        }
        // A store that cannot be written shows its own text first and
        // counts as a failed parse.
        bool parsed = false;
        trapErrors([&] { parsed = ParseReconnectInput(reconnectText, session.settings); });
        if (!parsed) {
            prompter().MsgBox(QStringLiteral("데이터베이스 정보입력 실패 !!! 전산실 확인요망"), Prompter::Critical,
                              kSystemError);
            EndProgram(1);
        }
        if (!ConnectDatabase(session)) {
            prompter().MsgBox(QStringLiteral("데이터베이스 접속 실패 !!! 전산실 연락바람"), Prompter::Critical,
                              kSystemError);
            EndProgram(1);
        }
    }

    auto* window = new frmKELDAN(session);
    window->show();
    return window;
}

} // namespace keldan
