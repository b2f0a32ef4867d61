/*
 * Builds the password-change dialog and runs the change for the session's user. Enter on the
 * old-password box moves on, and Enter on the new one runs ChangePassword, as OK does.
 * ChangePassword checks the old password through core, checks the new one, asks for it a second
 * time in a prompt, stores it and closes the dialog. Both passwords are trimmed and upper-cased
 * before use, so the check and the stored value ignore case. Any exception thrown along the way is
 * shown through runtimeError, and the dialog stays open.
 */
#include "manage/frmpassword.h"

#include "core/password.h"
#include "data/text.h"
#include "manage/screens.h"
#include "widgets/captions.h"
#include "widgets/echo.h"
#include "widgets/fonts.h"
#include "widgets/prompter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldan {

namespace {

const char kCaption[] = " 비밀번호 변경";
const char kEnterOld[] = "기존의 비밀번호를 입력해 주십시오!";
const char kEnterNew[] = "신규 비밀번호를 입력해 주십시오!";
const char kLatinNew[] = "신규 비밀번호는 영문,숫자로 입력해 주십시오!";
const char kNoUser[] = "등록된 자료가 없습니다! 회사,사용자ID를 확인해 주십시오.";
const char kWrongOld[] = "등록된 자료가 없거나 기존 비빌번호가 틀립니다! 회사,사용자ID, 비밀번호를 확인해 주십시오.";
const char kConfirmPrompt[] = "신규 비밀번호를 한번 더 입력해 주십시오!";
const char kConfirmTitle[] = "비밀번호 확인";
const char kConfirmWrong[] = "비밀번호 확인 오류! 신규 비밀번호를 다시 입력하십시오.";

constexpr int kTopTwips = 8000;
constexpr int kLeftTwips = 3800;
constexpr int kConfirmLeftTwips = 3900;
constexpr int kConfirmTopTwips = 7900;
constexpr int kPasswordLength = 10;

// Builds one masked box that holds at most kPasswordLength characters; QLineEdit cuts longer
// pasted text to that length.
QLineEdit* passwordBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(kPasswordLength);
    echoAsAsterisks(box);
    return box;
}

} // namespace

frmPassword::frmPassword(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent), m_session(session)
{
    setObjectName(QStringLiteral("frmPassword"));
    setFont(uiFont(QStringLiteral("돋움"), 9));

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::StyledPanel);

    Label23 = new QLabel(u8("기존 비밀번호"), Frame2);
    Label23->setObjectName(QStringLiteral("Label23"));
    txtEpassword = passwordBox(Frame2, "txtEpassword");
    Label24 = new QLabel(u8("신규 비밀번호"), Frame2);
    Label24->setObjectName(QStringLiteral("Label24"));
    txtNpassword = passwordBox(Frame2, "txtNpassword");
    Label1 = new QLabel(u8("비밀번호는 영문,숫자 혼합하여 10자 이내 가능"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    cmdOk = new QPushButton(u8("확인(&O)"), Frame2);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(u8("취소(&C)"), Frame2);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    nameByCaption(Label23, txtEpassword);
    nameByCaption(Label24, txtNpassword);

    auto* fields = new QGridLayout;
    fields->addWidget(Label23, 0, 0);
    fields->addWidget(txtEpassword, 0, 1);
    fields->addWidget(Label24, 1, 0);
    fields->addWidget(txtNpassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* inner = new QVBoxLayout(Frame2);
    inner->addLayout(fields);
    inner->addWidget(Label1);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame2);
    // Fixes the dialog at the size its layouts ask for, so it cannot be resized.
    setFixedSize(sizeHint());

    setTabControls({txtEpassword, txtNpassword, cmdOk, cmdCancel});
    // Both boxes take Latin input only, in step with the keyboard-text check on the new password
    // below.
    setLatinOnly({txtEpassword, txtNpassword});
    // Enter on the old-password box only moves on; Enter on the new-password box runs the whole
    // change, the same as OK.
    setEnterWalk({
        {0, u8(kEnterOld), [this] { focusTo(txtNpassword); }, {}},
        {1, u8(kEnterNew), [this] { ChangePassword(); }, {}},
    });
    onClick(cmdOk, [this] { cmdOk_Click(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
}

void frmPassword::cmdOk_Click()
{
    ChangePassword();
}

void frmPassword::cmdCancel_Click()
{
    closeScreen();
}

void frmPassword::ChangePassword()
{
    // The busy cursor stays up through the checks and is released before the modal prompt; a
    // second busy cursor covers the write.
    BusyCursor busy;
    try {
        if (trimBlanks(txtEpassword->text()).isEmpty()) {
            inputMessage(u8(kEnterOld));
            focusTo(txtEpassword);
            return;
        }
        // Upper-cased after trimming, so " abc " is checked as "ABC", in step with the capitals
        // the new password is stored in.
        m_oldPassword = upper(trimBlanks(txtEpassword->text()));

        // Only Matches goes on; the other two outcomes show their own message and send the focus
        // back to the old-password box for another try.
        switch (core::CheckOldPassword(m_session, m_oldPassword)) {
        case core::OldPasswordCheck::NoUser:
            inputMessage(u8(kNoUser));
            focusTo(txtEpassword);
            return;
        case core::OldPasswordCheck::Wrong:
            inputMessage(u8(kWrongOld));
            focusTo(txtEpassword);
            return;
        case core::OldPasswordCheck::Matches:
            break;
        }

        if (trimBlanks(txtNpassword->text()).isEmpty()) {
            inputMessage(u8(kEnterNew));
            focusTo(txtNpassword);
            return;
        }
        m_newPassword = upper(trimBlanks(txtNpassword->text()));
        // The login's password box sends what the keys type and nothing else.
        if (!isKeyboardText(m_newPassword)) {
            inputMessage(u8(kLatinNew));
            focusTo(txtNpassword);
            return;
        }

        busy.release();
        // Typed again as the first time, whatever the input method's state.
        const LatinInputBoxes latin;
        m_confirmation = prompter().InputBox(u8(kConfirmPrompt), u8(kConfirmTitle), QStringLiteral(" "),
                                             kConfirmLeftTwips, kConfirmTopTwips);
        // Compared in capitals, so the new password typed again in another case still confirms; a
        // mismatch returns to the new-password box with nothing stored.
        if (upper(m_confirmation) != m_newPassword) {
            inputMessage(u8(kConfirmWrong));
            focusTo(txtNpassword);
            return;
        }

        BusyCursor writing;
        // The write comes only after every check and the confirmation have passed, and the dialog
        // closes through cmdCancel_Click only if StorePassword did not throw.
        core::StorePassword(m_session, m_newPassword);
        writing.release();
        cmdCancel_Click();
    } catch (const std::exception& e) {
        // Catches failures from the check, the prompt and the write alike; the dialog stays open
        // with what was typed.
        runtimeError(e);
    }
}

frmPassword::~frmPassword() = default;

// Factory for the screen list; the dialog keeps a reference to session, so the session must
// outlive it.
std::unique_ptr<ScreenFrame> createScreen_frmPassword(core::Session& session)
{
    return std::make_unique<frmPassword>(session);
}

} // namespace keldan
