#include "launcher/winelaunch.h"

#include "data/settings.h"
#include "launcher/platform.h"
#include "widgets/fieldrules.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace keldan {

namespace {

constexpr quint16 kMachineAmd64 = 0x8664;
constexpr quint16 kMachineI386 = 0x14c;

// A fresh prefix takes Wine some seconds, a slow disk a minute or more.
constexpr int kImportTimeoutMs = 300000;
// Another launcher making the prefix holds the lock as long.
constexpr int kLockTimeoutMs = kImportTimeoutMs + 30000;
// Wine reports a program it cannot load within a fraction of a second of
// its start; a module still running after this has started.
constexpr int kStartWatchMs = 1000;

quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at])) | quint16(uchar(b[at + 1])) << 8;
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

QString expandSitePath(QString text)
{
    if (text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    static const QRegularExpression variable(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = variable.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += qEnvironmentVariable(m.captured(1).toLatin1().constData());
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

QString siteWineValue(const char* key)
{
    const QString path = settings::siteFilePath();
    if (!QFileInfo::exists(path))
        return QString();
    const QSettings site(path, QSettings::IniFormat);
    const QVariant value = site.value(QStringLiteral("Wine/") + QLatin1String(key));
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString().trimmed();
}

// ---- processes ------------------------------------------------------------------

struct Spawned {
    pid_t pid = 0;
    QString error;
};

// Starts `argv` in `folder` with the environment of this process changed
// by `env` ("NAME=value" entries; an empty value removes nothing). Standard
// input is /dev/null; standard output and error go to `log` when given.
Spawned spawn(const QStringList& argv, const QString& folder, const QStringList& env, const QString& log)
{
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argp;
    for (QByteArray& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    std::vector<QByteArray> vars;
    QList<QByteArray> names;
    for (const QString& e : env) {
        vars.push_back(e.toLocal8Bit());
        names << vars.back().left(vars.back().indexOf('=') + 1);
    }
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!names.contains(entry.left(entry.indexOf('=') + 1)))
            vars.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray logName = QFile::encodeName(log);
    if (!log.isEmpty()) {
        posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    const QByteArray dir = QFile::encodeName(folder);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // The module is a process of its own: a terminal's Ctrl+C or hang-up
    // for the launcher does not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    Spawned result;
    const int rc = posix_spawn(&result.pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        result.pid = 0;
        result.error = QStringLiteral("%1: %2").arg(argv.first(), QString::fromLocal8Bit(std::strerror(rc)));
    }
    return result;
}

// Waits up to `ms` for `pid`; true with its wait status when it ended.
bool waitFor(pid_t pid, int ms, int* status)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return done == pid;
        if (clock.elapsed() >= ms)
            return false;
        ::usleep(10000);
    }
}

QString statusText(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    return QStringLiteral("status %1").arg(status);
}

// The last lines Wine wrote, for the error box.
QString tail(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 4)
        lines = lines.mid(lines.size() - 4);
    return lines.join(QLatin1Char('\n')).trimmed();
}

// ---- the prefix -----------------------------------------------------------------

// Holds the prefix's lock file while it lives.
class PrefixLock {
public:
    ~PrefixLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool take(const QString& prefix, QString* error)
    {
        const QString path = prefix + QLatin1String("/.keldan-launch.lock");
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (clock.elapsed() > kLockTimeoutMs) {
                *error = QStringLiteral("Another launcher has held the Wine prefix %1 for too long.").arg(prefix);
                return false;
            }
            ::usleep(20000);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// The prefix folder, made private when this launcher makes it. Wine refuses
// a prefix of another user; saying so here names the folder.
bool preparePrefix(const QString& prefix, QString* error)
{
    if (prefix.isEmpty() || !QDir::isAbsolutePath(prefix)) {
        *error = QStringLiteral("The Wine prefix \"%1\" is not an absolute folder path.").arg(prefix);
        return false;
    }
    const QByteArray name = QFile::encodeName(prefix);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        if (!QDir().mkpath(prefix)) {
            *error = QStringLiteral("The Wine prefix %1 cannot be made.").arg(prefix);
            return false;
        }
        ::chmod(name.constData(), S_IRWXU);
        if (::stat(name.constData(), &st) != 0) {
            *error = QStringLiteral("The Wine prefix %1 cannot be made.").arg(prefix);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("The Wine prefix %1 is not a folder.").arg(prefix);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = QStringLiteral("The Wine prefix %1 belongs to another user; Wine runs only in a prefix of one's own.")
                     .arg(prefix);
        return false;
    }
    return true;
}

// Wine stamps a prefix once it has made or updated it; the registry files
// appear only when its server first saves them.
bool prefixMade(const QString& prefix)
{
    return QFileInfo::exists(prefix + QLatin1String("/.update-timestamp"));
}

// Wine takes the Windows locale from the name alone, but file names through
// the system's locale: without it installed, Wine still answers code page
// 949 and cannot reach a path that is not ASCII.
void warnOfMissingLocale(const QString& name)
{
    static QString warned;
    if (warned == name)
        return;
    warned = name;
    const locale_t probe = ::newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(0));
    if (probe) {
        ::freelocale(probe);
        return;
    }
    std::fprintf(stderr,
                 "keldan: the locale %s that Wine runs in is not installed (Debian: dpkg-reconfigure locales); "
                 "Windows modules cannot reach files whose paths are not ASCII.\n",
                 name.toLocal8Bit().constData());
}

QStringList wineEnvironment(const QString& prefix, bool fresh)
{
    const QString locale = wineLocale();
    warnOfMissingLocale(locale);
    QStringList env{QStringLiteral("WINEPREFIX=") + prefix, QStringLiteral("LC_ALL=") + locale};
    if (qEnvironmentVariableIsEmpty("WINEDEBUG"))
        env << QStringLiteral("WINEDEBUG=-all");
    // A new prefix would offer to download .NET and HTML engines in a
    // dialog that holds the hand-off up; the suite's modules need neither.
    if (fresh && qEnvironmentVariableIsEmpty("WINEDLLOVERRIDES"))
        env << QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml=");
    return env;
}

ModuleStart failed(StartFailure failure, const QString& error)
{
    ModuleStart s;
    s.failure = failure;
    s.error = error;
    return s;
}

ModuleStart startWindowsModule(const QString& program, const ModuleFile& file, const QList<core::HandOffValue>& handOff)
{
    if (file.machine != kMachineAmd64 && file.machine != kMachineI386)
        return failed(StartFailure::Start,
                      QStringLiteral("%1 is a Windows program for another processor (machine 0x%2); Wine here runs "
                                     "x86 programs only.")
                          .arg(program)
                          .arg(file.machine, 4, 16, QLatin1Char('0')));

    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty())
        return failed(StartFailure::Start,
                      QStringLiteral("%1 is a Windows program, which starts through Wine, and Wine is not installed: "
                                     "install the Debian package wine (sudo apt-get install wine).")
                          .arg(program));

    BusyCursor busy;
    const QString prefix = winePrefix();
    QString error;
    if (!preparePrefix(prefix, &error))
        return failed(StartFailure::Start, error);
    PrefixLock lock;
    if (!lock.take(prefix, &error))
        return failed(StartFailure::Start, error);

    QTemporaryFile log(prefix + QLatin1String("/.keldan-wine-XXXXXX.log"));
    if (!log.open())
        return failed(StartFailure::Start, QStringLiteral("%1: %2").arg(prefix, log.errorString()));
    log.close();

    // One import of all values. The file holds the database password: it
    // is private and goes as soon as Wine has read it. Wine's reg.exe tells
    // a failed import by its exit status, which regedit does not.
    {
        const bool fresh = !prefixMade(prefix);
        QTemporaryFile reg(prefix + QLatin1String("/.keldan-handoff-XXXXXX.reg"));
        if (!reg.open() || reg.write(core::registryImport(handOff)) < 0 || !reg.flush())
            return failed(StartFailure::HandOff, QStringLiteral("%1: %2").arg(prefix, reg.errorString()));
        reg.close();
        const Spawned import =
            spawn({wine, QStringLiteral("reg"), QStringLiteral("import"), QFileInfo(reg.fileName()).fileName()}, prefix,
                  wineEnvironment(prefix, fresh), log.fileName());
        if (!import.pid)
            return failed(StartFailure::Start, import.error);
        int status = 0;
        if (!waitFor(import.pid, kImportTimeoutMs, &status)) {
            ::kill(import.pid, SIGKILL);
            waitFor(import.pid, 5000, &status);
            return failed(fresh ? StartFailure::Start : StartFailure::HandOff,
                          QStringLiteral("Wine did not finish the hand-off import into %1 in %2 s.")
                              .arg(prefix)
                              .arg(kImportTimeoutMs / 1000));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            const QString said = tail(log.fileName());
            if (fresh && !prefixMade(prefix))
                return failed(StartFailure::Start, QStringLiteral("Wine could not make the prefix %1 (%2).%3")
                                                       .arg(prefix, statusText(status),
                                                            said.isEmpty() ? QString() : QLatin1Char('\n') + said));
            return failed(StartFailure::HandOff,
                          QStringLiteral("Wine could not import the hand-off into the registry of %1 (%2).%3")
                              .arg(prefix, statusText(status), said.isEmpty() ? QString() : QLatin1Char('\n') + said));
        }
    }

    // Wine gives the module a normal window with the focus; the module folder
    // is its working folder, as for a Linux module.
    const Spawned module = spawn({wine, program}, QFileInfo(program).absolutePath(), wineEnvironment(prefix, false),
                                 QString());
    if (!module.pid)
        return failed(StartFailure::Start, module.error);
    int status = 0;
    if (waitFor(module.pid, kStartWatchMs, &status) && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        QString why = QStringLiteral("Wine could not start %1 (%2).").arg(program, statusText(status));
        if (file.machine == kMachineI386)
            why += QStringLiteral(" It is a 32-bit Windows program, which needs Debian's wine32 "
                                  "(dpkg --add-architecture i386; apt-get update; apt-get install wine32:i386).");
        return failed(StartFailure::Start, why);
    }
    ModuleStart started;
    started.pid = module.pid;
    return started;
}

} // namespace

ModuleFile inspectModule(const QString& path)
{
    ModuleFile result;
    QFile f(path);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly))
        return result;
    const QByteArray head = f.read(64);
    if (head.startsWith("\x7f"
                        "ELF")
        || head.startsWith("#!")) {
        result.kind = ModuleKind::Linux;
        return result;
    }
    if (head.size() < 64 || !head.startsWith("MZ"))
        return result;
    const quint32 at = le32(head, 0x3c);
    if (at < 64 || at > st.st_size - 24 || !f.seek(at))
        return result;
    const QByteArray pe = f.read(24);
    if (pe.size() < 24 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return result;
    // A file cut off inside its headers is no program Wine can load.
    const quint16 optionalSize = le16(pe, 20);
    if (qint64(at) + 24 + optionalSize > st.st_size)
        return result;
    result.kind = ModuleKind::Windows;
    result.machine = le16(pe, 4);
    return result;
}

QString winePrefix()
{
    if (const QString own = qEnvironmentVariable("WINEPREFIX"); !own.isEmpty())
        return own;
    if (const QString site = siteWineValue("Prefix"); !site.isEmpty())
        return expandSitePath(site);
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/keldan/wine");
}

QString wineLocale()
{
    const QString site = siteWineValue("Locale");
    return site.isEmpty() ? QStringLiteral("ko_KR.UTF-8") : site;
}

ModuleStart StartModule(const QString& program, const QList<core::HandOffValue>& handOff)
{
    const ModuleFile file = inspectModule(program);
    switch (file.kind) {
    case ModuleKind::Linux: {
        ModuleStart started;
        QString error;
        started.pid = processStarter().start(program, &error);
        if (!started.pid)
            started.failure = StartFailure::Start;
        return started;
    }
    case ModuleKind::Windows:
        return startWindowsModule(program, file, handOff);
    case ModuleKind::Unknown:
        break;
    }
    return failed(StartFailure::Start, QString());
}

} // namespace keldan
