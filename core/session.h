#pragma once
// One run of the launcher against its database: the open connection, the
// settings it was opened with, the company and user the management screens
// work on, and the launcher's folders. The program makes one session at
// start-up and hands it to every window that needs the database.

#include "data/backend.h"
#include "data/connection.h"
#include "data/databasemodules.h"
#include "data/recordset.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace keldan::core {

// The company and user that the management screens and the password dialog
// work on; the launcher's management entries set them before a screen opens.
struct ManagementContext {
    QString compCd;
    QString userID;
};

class Session {
public:
    // The connection's backend is made by `factory` when it is first used.
    explicit Session(db::BackendFactory factory);
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    db::Connection& connection() { return *m_connection; }
    // Exchanges the session's connection with `other`, which must hold one:
    // one window can so work on two databases in turn.
    void swapConnection(std::unique_ptr<db::Connection>& other);

    // Connection settings as last read from the store or typed at start-up,
    // and the connection string last built from them.
    DbSettings settings;
    QString connectString;
    // Keys of the machine's own appended to every connection string built
    // from the settings (";Encryption=require"); empty for none.
    QString connectOptions;
    // Nothing names a database for this machine: no engine was chosen (by
    // the environment or a site file) and the administrator left no site
    // file, so a server that cannot be found means a machine not set up.
    bool unconfigured = false;
    ManagementContext management;
    // Folder of the running executable, with a trailing "/".
    QString exeFolder;
    // Root of the module shares: a server's share is <root>/<address>/exe/.
    // Chosen with the engine where the program is assembled; empty when
    // there is none, and `shareRootError` then says why.
    QString shareRoot;
    QString shareRootError;
    // Folder the refreshed modules are kept in and started from, with a
    // trailing "/"; set by the module refresh.
    QString moduleFolder;

    // The statement layer on this session's connection.
    ConnectResult ConnectDatabase();
    void OpenRecordset(std::unique_ptr<db::Recordset>& rs, QString& sql);
    QStringList ReadColumn(QString sql);
    bool ReadFirstValue(QString sql, QString* value);
    void ExecuteSql(const QString& sql);

private:
    std::unique_ptr<db::Connection> m_connection;
};

} // namespace keldan::core
