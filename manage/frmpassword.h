#pragma once
// The password change dialog: a user replaces the own login password. It
// works on the company and user in the session's management context.

#include "manage/screenframe.h"

#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace keldan {

namespace core {
class Session;
}

class frmPassword : public ScreenFrame {
    Q_OBJECT
public:
    explicit frmPassword(core::Session& session, QWidget* parent = nullptr);
    ~frmPassword() override;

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
    core::Session& m_session;
    void cmdOk_Click();
    void cmdCancel_Click();

    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmation;
};

} // namespace keldan
