#pragma once
// Program grants: a manager picks a system and sees its programs in use
// (left grid), picks a user and sees every right the user holds (right
// grid), and grants, changes or revokes the five rights of the ticked rows.
// Works on the company in the session's management context.

#include "manage/screenframe.h"

#include <memory>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace keldan {

namespace core {
class Session;
}
namespace db {
class Recordset;
}

class Grid;

class frmPgmGrant : public ScreenFrame {
    Q_OBJECT
public:
    explicit frmPgmGrant(core::Session& session, QWidget* parent = nullptr);
    ~frmPgmGrant() override;

    // Fill the left grid for the system in comSysModule, the right grid for
    // the user in comSawon. A failure is reported here and leaves the grid
    // shown with the rows read so far.
    void SQuery();
    void UQuery();
    void SSheetInit();
    void USheetInit();

    // The two actions: grant the ticked rights on the programs ticked on
    // the left; give the grants ticked on the right the ticked rights, or
    // delete them when no right is ticked. Each stores all its rows or none.
    void ProcGrant();
    void ProcChange();

    void procExit();

    // The codes taken from the two lists by the last fill or action.
    const QString& selectedSystemCode() const { return m_sysModule; }
    const QString& selectedUserId() const { return m_sawon; }

    QLabel* lblSystem;
    QComboBox* comSysModule;
    QCheckBox* chkSall;
    Grid* Spr1;

    QLabel* lblUser;
    QComboBox* comSawon;
    QCheckBox* chkUall;
    Grid* Spr2;

    QFrame* Frame1;
    QLabel* lblHeading;
    QCheckBox* chkSave_yn;
    QCheckBox* chkDelete_yn;
    QCheckBox* chkQuery_yn;
    QCheckBox* chkPrint_yn;
    QCheckBox* chkProcess_yn;
    QPushButton* cmdOk;
    QPushButton* cmdDelete;
    QPushButton* cmdExit;
    QLabel* lblGrantGuide;
    QLabel* lblChangeGuide;

private:
    core::Session& m_session;
    // The record set of the screen's last query, released when the next
    // query replaces it.
    std::unique_ptr<db::Recordset> m_rs;
    struct Rights {
        QString save, remove, query, print, process;
        bool none() const;
    };

    void comSysModule_GotFocus();
    void comSawon_GotFocus();
    void chkSall_Click();
    void chkUall_Click();
    void cmdOk_Click();
    void cmdDelete_Click();
    void cmdExit_Click();

    Rights tickedRights() const;
    // Writes the rows ticked in `grid` in one transaction. `writeRow` gets
    // each program ID and returns false when the row cannot be written
    // (the batch is then rolled back with the "no program" message).
    void runBatch(Grid* grid, const std::function<bool(const QString&)>& writeRow);
    // Rolls the open batch back; empty when that worked, otherwise the
    // lines that tell the user it did not.
    QString rollBack();

    QString m_sysModule;
    QString m_sawon;
};

} // namespace keldan
