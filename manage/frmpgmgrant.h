#pragma once
// Program grants: a manager picks a system and sees its programs in use
// (left grid), picks a user and sees every right the user holds (right
// grid), and grants, changes or revokes the five rights of the ticked rows.
// Works on the company in the session's management context.

#include "manage/screenframe.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace keldan {

namespace core {
class Session;
struct Rights;
struct BatchResult;
} // namespace core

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

    void comSysModule_GotFocus();
    void comSawon_GotFocus();
    void chkSall_Click();
    void chkUall_Click();
    void cmdOk_Click();
    void cmdDelete_Click();
    void cmdExit_Click();

    // False, with its message and the focus on the list, when the user's
    // code holds anything but what the keys type without an input method.
    bool userCodeTyped();
    core::Rights tickedRights() const;
    // The message of a batch that did not store; a refused commit also
    // refills the right grid, which showed the rows that were not kept.
    void showBatchResult(const core::BatchResult& result);

    QString m_sysModule;
    QString m_sawon;
};

} // namespace keldan
