#pragma once
// The main window: the login panel on its background picture, the check
// functions, the system list, the launch and the management entry.

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;

namespace keldan {

namespace core {
class Session;
}

class BackgroundPicture;

// What a check function found: `found` false when the database has no such
// entry; `value` is the database's form of it, or the checked argument in
// capitals when not found.
struct CheckResult {
    bool found = false;
    QString value;
};

class frmKELDAN : public QMainWindow {
    Q_OBJECT

public:
    explicit frmKELDAN(core::Session& session, QWidget* parent = nullptr);
    ~frmKELDAN() override;

    // Controls, named as everywhere in the suite.
    BackgroundPicture* Picture1 = nullptr;
    QLabel* Picture2 = nullptr;
    QComboBox* comCompany = nullptr;
    QLineEdit* txtUserID = nullptr;
    QLineEdit* txtPassword = nullptr;
    QComboBox* comSystem = nullptr;
    QLabel* ImgPw = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* lblSysMng = nullptr;
    QMenu* nmuSysmng = nullptr;
    QAction* nmuPgmMng = nullptr;
    QAction* nmuPart1 = nullptr;
    QAction* nmuPwMng = nullptr;
    QAction* nmuPart2 = nullptr;
    QAction* nmuPgmGrant = nullptr;

    // Login context, named after the settings keys it is written to.
    QString CompCD;
    QString LoginID;
    QString LoginName;
    QString LoginDept;
    QString SysMag;
    QString ConnDate;
    // The chosen system's code (bare while the module is refreshed, the full
    // executable path just before the start).
    QString SelSysCode;

    // Check functions: each runs one query (the system check two).
    CheckResult CheckCompany(const QString& compCd);
    CheckResult CheckUser(const QString& compCd, const QString& userId);
    CheckResult CheckPassword(const QString& compCd, const QString& userId, const QString& password);
    CheckResult CheckSystem(const QString& compCd, const QString& userId, const QString& sysCode);

    void MDIForm_Load();
    void MDIForm_Activate();

    void comCompany_GotFocus();
    void comCompany_KeyPress();
    void comCompany_LostFocus();
    void txtUserID_GotFocus();
    void txtUserID_KeyPress();
    void txtUserID_LostFocus();
    void txtPassword_GotFocus();
    void txtPassword_KeyPress();
    void txtPassword_LostFocus();
    void comSystem_GotFocus();
    void comSystem_KeyPress();
    void comSystem_LostFocus();
    void ImgPw_MouseMove();
    void ImgPw_MouseDown();
    void Picture1_MouseMove();

    void LaunchSystem();
    bool SaveLoginInfo();

    void lblSysMng_Click();
    void nmuPgmMng_Click();
    void nmuPwMng_Click();
    void nmuPgmGrant_Click();

    // Where the management menu pops up; the mouse position by default.
    // Tests replace it so that the pop-up never blocks.
    std::function<void(QMenu*)> popupMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel();
    void message(const QString& text);
    void focusTo(QWidget* w);
    void openScreen(const QString& name);
    // The company check of the management entries; sets the session's
    // management company.
    bool companyEntryOk();
    // Company, user ID and password checked again, as the launch and the
    // management label do before acting; sets CompCD and LoginID.
    bool recheckLogin();
    QString selectedSystemCode() const;
    // The focus moves to the field `w`: the field it stood in is left and
    // `w` entered, unless it stands there already.
    void focusMovedTo(QWidget* w);
    void dispatchGotFocus(QWidget* w);
    void dispatchLostFocus(QWidget* w);
    bool isField(QObject* o) const;
    // Runs a handler; a run-time failure (a database error above all) is
    // shown in a plain box and the window stays usable.
    template <typename F> void guarded(F&& handler);

    core::Session& m_session;
    QPointer<QWidget> m_logicalFocus;
    bool m_lostPending = false;
    bool m_activatedOnce = false;
};

// Display text of a system in the login panel's list: the code right-aligned
// in five characters, "( ", the name and ") ".
QString systemDisplayText(const QString& code, const QString& name);

} // namespace keldan
