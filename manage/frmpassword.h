#pragma once
// The password change dialog: a user replaces the own login password. It
// works on the company and user in MngCompCd and MngUserID.

#include "manage/screenframe.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keldan {

class frmPassword : public ScreenFrame {
    Q_OBJECT
public:
    explicit frmPassword(QWidget* parent = nullptr);

    // Checks the old password, asks for the new one a second time and
    // stores it in capitals; closes the dialog when done.
    void ChangePassword();

    QFrame* Frame2;
    QLabel* Label23;
    QLineEdit* txtEpassword;
    QLabel* Label24;
    QLineEdit* txtNpassword;
    QLabel* Label1;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

private:
    void cmdOk_Click();
    void cmdCancel_Click();

    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmation;
};

} // namespace keldan
