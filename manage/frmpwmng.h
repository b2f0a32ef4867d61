#pragma once
// User and password management: a manager registers employees of the
// company in the session's management context as users, sets their
// passwords and removes users.
// The grid lists the current employees of a department with their user
// row, for reading and choosing only.

#include "manage/screenframe.h"

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keldan {

namespace core {
class Session;
}

class Grid;

class frmPwMng : public ScreenFrame {
    Q_OBJECT
public:
    explicit frmPwMng(core::Session& session, QWidget* parent = nullptr);
    ~frmPwMng() override;

    // Fills the grid with the current employees whose department code
    // begins with the code in comDeptcd (all of them when it is empty) and
    // empties the input boxes. A failure is shown and leaves the grid shown.
    void ProcQuery();

    QFrame* Frame1;
    QLabel* Label1;
    QComboBox* comDeptcd;
    QLabel* Label2;
    QLineEdit* txtSawon;
    QLineEdit* txtKornm;
    QLabel* Label3;
    QLineEdit* txtPassword;
    Grid* Spr;
    QPushButton* cmdOk;
    QPushButton* cmdDelete;
    QPushButton* cmdCancel;
    QPushButton* cmdExit;

private:
    core::Session& m_session;
    void ProcClear();
    QString ProcDeptInfo(const QString& code);
    void ProcSawonInfo(const QString& number);
    void ProcSave();
    void ProcDelete();
    // False, with its message and the focus on the box, when the box holds
    // anything but what the keys type without an input method.
    bool keyboardTextIn(QLineEdit* box, const char* message);

    void comDeptcd_GotFocus();
    void comDeptcd_Enter();
    void Spr_Click(long col, long row);
    void cmdCancel_Click();

    // The number and password of the save or delete under way, and the
    // department text (remembered on entering the list, the filter during
    // a fill).
    QString m_sawon;
    QString m_password;
    QString m_deptText;
};

} // namespace keldan
