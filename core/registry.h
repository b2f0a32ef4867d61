#pragma once
// The registry of systems and programs: the System ID list, the look-ups
// of a system and of a program, the programs of a system, and the save of
// a system together with one program.

#include "data/recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace keldan::core {

class Session;

// Every registered system ID, in order. Throws db::DbError.
QStringList SystemIds(Session& session);

struct SystemNames {
    QString korean;
    QString english;
};
// The names of the system `sysModule` as stored (a blank when NULL), or
// nothing when it is not registered. Throws db::DbError.
std::optional<SystemNames> SysInfo(Session& session, const QString& sysModule);

struct ProgramInfo {
    QString name;
    bool inUse = true;
};
// The name and use flag of the program `programId`, whatever system it
// belongs to, or nothing when it is not registered. Throws db::DbError.
std::optional<ProgramInfo> PgmInfo(Session& session, const QString& programId);

// Every program of the system `sysModule`, those in use first, then by
// ID: system, program ID, name (a blank when NULL) and use flag ('N' when
// NULL). Throws db::DbError.
std::unique_ptr<db::Recordset> OpenPrograms(Session& session, const QString& sysModule);

// A use flag as read: in use when it is "Y".
bool isInUse(const QVariant& flag);

struct RegistryEntry {
    QString sysModule;
    QString moduleKnm;
    QString moduleEnm;
    QString programId;
    QString programNm;
    QString useYn; // "Y" or "N"
};

// Creates or rewrites the system row, with the session's connection
// settings and the system ID as its executable, and then the program row
// (a program of another system keeps its system). Both rows are stored in
// one transaction, so a refused program leaves no new system behind.
// Throws db::DbError after rolling back.
void SaveRegistry(Session& session, const RegistryEntry& entry);

} // namespace keldan::core
