// The files of an embedded server: its folder, its databases and its logins.
#include "engine/storage.h"

#include "engine/collation.h"
#include "files/names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace keldan::engine::storage {

bool sameName(const QString& a, const QString& b)
{
    // Names are equal when compareTsql ranks their UTF-8 forms equal; the result does not depend
    // on the Qt string comparison.
    return compareTsql(a.toUtf8(), b.toUtf8()) == 0;
}

namespace {

// Argon2id at the cost that OWASP names for logins (19 MiB, two passes):
// about 20 ms a login here, against a microsecond a guess for a salted
// SHA-256.
constexpr unsigned long long kOpsLimit = 2;
// 19 << 20 = 19,922,944 bytes, which is 19 MiB; kMemLimit and kOpsLimit are also the limits that
// checkLogin uses to decide on a rehash.
constexpr size_t kMemLimit = size_t(19) << 20;

bool sodiumReady()
{
    // The function-local static runs sodium_init once per process. A result of 1 (already
    // initialized) also counts as ready. A failure is kept, so every later hash and login check
    // fails too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray legacyDigest(const QByteArray& saltHex, const QString& password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The salt is stored as hex but hashed as raw bytes, ahead of the UTF-8 password. The
    // lowercase hex result is compared against the text after the colon.
    h.addData(QByteArray::fromHex(saltHex));
    h.addData(password.toUtf8());
    return h.result().toHex();
}

bool isArgon2id(const QByteArray& verifier)
{
    return verifier.startsWith("$argon2id$");
}

} // namespace

QByteArray hashPassword(const QString& password)
{
    if (!sodiumReady())
        return QByteArray();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QByteArray();
    // crypto_pwhash_str leaves a NUL-terminated string in out, and the QByteArray takes it up to
    // that NUL.
    return QByteArray(out);
}

namespace {

// Compares in time independent of where the texts first differ.
bool sameDigest(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // When the sizes are equal, every byte is visited. The OR of the XORs is zero only when all
    // bytes match.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString loginsPath(const QString& serverFolder)
{
    return serverFolder + QLatin1Char('/') + QLatin1String(kLoginsFile);
}

} // namespace

bool readLogins(const QString& serverFolder, std::vector<Login>* logins)
{
    QFile f(loginsPath(serverFolder));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The vector is cleared only after the open succeeds, so a missing list returns false and
    // leaves the caller's entries as they were.
    logins->clear();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') || line.startsWith('['))
            continue;
        // Names are stored percent-encoded, so the first '=' ends the name even though the
        // verifier holds more (m=19456,t=2). A line starting with '=' or ending right after it is
        // skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || eq + 1 >= line.size())
            continue;
        // For example, "a%3Db=$argon2id$..." yields the name "a=b".
        logins->push_back(Login{QUrl::fromPercentEncoding(line.left(eq)), line.mid(eq + 1)});
    }
    return true;
}

bool writeLogins(const QString& serverFolder, const std::vector<Login>& logins, QString* error)
{
    // QSaveFile writes to a temporary file and renames it only on commit, so a failure leaves the
    // old list whole.
    QSaveFile f(loginsPath(serverFolder));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // Private before the first byte is written, not after the rename.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write("# Logins of this server: name=Argon2id hash of the UTF-8 password in libsodium's encoded form\n"
            "# ($argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>); an entry name=salt:SHA-256(salt +\n"
            "# password) in hex, of an older server, is rewritten so at its next login.\n[logins]\n");
    for (const Login& l : logins)
        f.write(QUrl::toPercentEncoding(l.name) + '=' + l.verifier + '\n');
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    // The same owner-only rights are set again on the committed file under its final name.
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

namespace {

// The entry of `folder` called `name`, or failing that the one whose name
// differs only in letter case.
QString findEntry(const QString& folder, const QString& name, QDir::Filters filter)
{
    const QString exact = folder + QLatin1Char('/') + name;
    const QFileInfo fi(exact);
    // A Dirs filter accepts only a folder; any other filter accepts only a regular file.
    if (fi.exists() && ((filter & QDir::Dirs) ? fi.isDir() : fi.isFile()))
        return exact;
    const QStringList entries = QDir(folder).entryList(filter | QDir::NoDotAndDotDot | QDir::Hidden);
    // When several entries differ from the name only in case, the first one that entryList returns
    // wins.
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    }
    return QString();
}

} // namespace

void keepPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Masking with 07700 keeps the owner and special bits and drops the rest. For example, 0644
    // becomes 0600 and 0755 becomes 0700.
    if (::stat(name.constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    ::chmod(name.constData(), st.st_mode & 07700);
}

bool ownedByUser(const QString& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link is judged by the owner of its target.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

QString findServer(const QString& root, const QString& address)
{
    // An empty root or an unsafe address gives an empty result before any path is built.
    if (root.isEmpty() || !files::isSafeName(address))
        return QString();
    return findEntry(root, address, QDir::Dirs);
}

QString findDatabase(const QString& serverFolder, const QString& name)
{
    if (serverFolder.isEmpty() || !files::isSafeName(name))
        return QString();
    return findEntry(serverFolder, name + QLatin1String(kDatabaseSuffix), QDir::Files);
}

bool checkLogin(const QString& serverFolder, const QString& login, const QString& password)
{
    std::vector<Login> logins;
    if (!readLogins(serverFolder, &logins) || !sodiumReady())
        return false;
    // Only the first entry whose name matches is tried. A wrong password there returns false
    // without looking at later entries of the same name.
    for (Login& l : logins) {
        if (!sameName(l.name, login))
            continue;
        const QByteArray utf8 = password.toUtf8();
        bool rehash = false;
        if (isArgon2id(l.verifier)) {
            if (crypto_pwhash_str_verify(l.verifier.constData(), utf8.constData(),
                                         static_cast<unsigned long long>(utf8.size()))
                != 0)
                return false;
            // crypto_pwhash_str_needs_rehash returns non-zero when the stored parameters differ
            // from kOpsLimit and kMemLimit, or when it cannot parse the verifier.
            rehash = crypto_pwhash_str_needs_rehash(l.verifier.constData(), kOpsLimit, kMemLimit) != 0;
        } else {
            const qsizetype colon = l.verifier.indexOf(':');
            // A verifier without a colon fails the login. With "ab12:<hex>", the salt is ab12 and
            // the digest is whatever follows the colon.
            if (colon < 0 || !sameDigest(legacyDigest(l.verifier.left(colon), password), l.verifier.mid(colon + 1)))
                return false;
            rehash = true;
        }
        if (rehash) {
            // Once: from now on the entry holds the current form. A list
            // that cannot be written keeps the old entry; the login stands.
            const QByteArray fresh = hashPassword(password);
            if (!fresh.isEmpty()) {
                l.verifier = fresh;
                // The whole list is rewritten with this one entry changed, and a write error is
                // ignored.
                writeLogins(serverFolder, logins, nullptr);
            }
        }
        return true;
    }
    return false;
}

} // namespace keldan::engine::storage
