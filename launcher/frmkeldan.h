#pragma once
// The main window: the login panel on its background picture, the system
// list, the launch and the management entry. The window reads its fields,
// calls the launcher's operations of core/login.h and shows what they
// found; its fields behave by the rules of widgets/fieldrules.h, and its
// Enter walk (which field checks what, the message of an empty field, where
// the focus goes next) is the table in the constructor, beside the
// messages it shows.

#include "widgets/labelbutton.h"

#include <QMainWindow>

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
class FieldRules;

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
    // The padlock and the management caption take the focus after the four
    // fields and act on Space or Enter as on a click.
    LabelButton* ImgPw = nullptr;
    QLabel* Label6 = nullptr;
    LabelButton* lblSysMng = nullptr;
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

    void MDIForm_Load();
    void MDIForm_Activate();

    // Entering a field; leaving one is the field rule's alone (cursor to
    // the start, the text boxes in capitals).
    void comCompany_GotFocus();
    void txtUserID_GotFocus();
    void txtPassword_GotFocus();
    void comSystem_GotFocus();
    // Enter in a field: its line of the walk.
    void comCompany_KeyPress();
    void txtUserID_KeyPress();
    void txtPassword_KeyPress();
    void comSystem_KeyPress();
    void ImgPw_MouseMove();
    void ImgPw_MouseDown();
    void Picture1_MouseMove();

    void LaunchSystem();
    bool SaveLoginInfo();

    // Where the management menu opens: at the mouse for a click, below the
    // caption when the keyboard asked for it.
    enum class MenuAt { Mouse, BelowCaption };
    void lblSysMng_Click(MenuAt at = MenuAt::Mouse);
    void nmuPgmMng_Click();
    void nmuPwMng_Click();
    void nmuPgmGrant_Click();

    // Pops the management menu up at menuPosition(). Tests replace it so
    // that the pop-up never blocks.
    std::function<void(QMenu*)> popupMenu;
    // Where the last opening of the management menu put it (global).
    QPoint menuPosition() const { return m_menuPosition; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel();
    bool keyboardMenu(QWidget* field, QEvent* event);
    void editingMenu(QWidget* field);
    void setFieldRules();
    void message(const QString& text);
    void focusTo(QWidget* w);
    void openScreen(const QString& name);
    // The company check of the management entries; sets the session's
    // management company.
    bool companyEntryOk();
    // Company, user ID and password checked again, as the launch and the
    // management label do before acting; sets CompCD and LoginID.
    bool recheckLogin();
    QString companyCode() const;
    QString userId() const;
    QString selectedSystemCode() const;

    core::Session& m_session;
    FieldRules* m_fields = nullptr;
    bool m_activatedOnce = false;
    QPoint m_menuPosition;
};

} // namespace keldan
