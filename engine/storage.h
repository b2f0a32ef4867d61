#pragma once
// The files of an embedded server, shared by the administration functions
// and the sessions: where a server and its databases live, and its logins.

#include <QByteArray>
#include <QString>

#include <vector>

namespace keldan::engine::storage {

inline constexpr const char* kLoginsFile = "logins.ini";
inline constexpr const char* kDatabaseSuffix = ".sqlite";
inline constexpr const char* kShareFolder = "exe";

// True when the text can name a file inside a folder and nothing else:
// not empty, not "." or "..", no path separator, no NUL.

// The existing folder of a server below `root`, found without regard to
// letter case as host names are; empty when there is none.
QString findServer(const QString& root, const QString& address);

// The existing file of database `name` in a server folder, found without
// regard to letter case as SQL Server finds database names; empty when
// there is none.
QString findDatabase(const QString& serverFolder, const QString& name);

// Takes from a file or folder every right of group and others: a server's
// files hold password hashes and, in its databases, passwords in plain
// text. The owner's own rights stay as they are; a missing path is left
// alone.
void keepPrivate(const QString& path);

// True when the folder or file belongs to the effective user.
bool ownedByUser(const QString& path);

// The files of a database that SQLite may keep beside it, and the sessions'
// own "-turn" (who waits for the write lock).
inline constexpr const char* kDatabaseSideFiles[] = {"-journal", "-wal", "-shm", "-turn"};

// True when `login` exists on the server and `password` is its password.
// Login names compare without regard to case, passwords exactly. An entry
// of the older form is rewritten in the current one at its first good
// login.
bool checkLogin(const QString& serverFolder, const QString& login, const QString& password);

// One entry of a server's login list. `verifier` is libsodium's encoded
// Argon2id hash, which names the algorithm and holds its parameters and
// salt ("$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>"); an entry of an
// older server is "<salt hex>:<SHA-256(salt + UTF-8 password) hex>".
struct Login {
    QString name;
    QByteArray verifier;
};

// Login names compare as the server compares names: without regard to case.
bool sameName(const QString& a, const QString& b);
// A new verifier of `password` (Argon2id, a fresh salt). Empty when the
// memory for it cannot be had.
QByteArray hashPassword(const QString& password);

// The login list of a server folder. Written private to its owner, as a
// whole or not at all.
bool readLogins(const QString& serverFolder, std::vector<Login>* logins);
bool writeLogins(const QString& serverFolder, const std::vector<Login>& logins, QString* error);

} // namespace keldan::engine::storage
