/*
 * Builds the user screen and runs it. The department list filters the employee grid, and a grid
 * row or a typed employee number fills the number, name and password boxes. OK writes the user
 * with core::SaveUser and Delete removes it with core::DeleteUser. ProcQuery is the single refresh
 * path: it rebuilds the department text, empties the boxes and refills the grid. It runs at
 * construction and after each successful save or delete. The name box is filled only by
 * ProcSawonInfo from the employee number.
 */
#include "manage/frmpwmng.h"

#include "core/users.h"
#include "data/text.h"
#include "widgets/spokenfilter.h"
#include "widgets/captions.h"
#include "widgets/fonts.h"
#include "manage/grid.h"
#include "manage/screens.h"
#include "widgets/units.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldan {

namespace {

const char kCaption[] = " 사용자 관리";
const char kEnterSawon[] = "사원번호를 입력해 주십시오!";
const char kEnterPassword[] = "비밀번호를 입력해 주십시오!";
const char kLatinSawon[] = "사원번호는 영문,숫자로 입력해 주십시오!";
const char kLatinPassword[] = "비밀번호는 영문,숫자로 입력해 주십시오!";
const char kConfirmSave[] = "자료를 저장 하시겠습니까 ?";
const char kConfirmDelete[] = "자료를 삭제 하시겠습니까 ?";
const char kNoSuchUser[] = "삭제 대상의 사원이 없습니다! 확인 후...";

constexpr int kTopTwips = 2000;
constexpr int kLeftTwips = 3200;
// The employee number box takes at most five characters and the password box at most ten.
// Department codes are cut to five characters before use.
constexpr int kSawonLength = 5;
constexpr int kPasswordLength = 10;
constexpr int kDeptCodeLength = 5;

// The employees of the department, for reading and choosing only.
std::vector<Grid::Column> sheetColumns()
{
    return {
        {"사번", 10, Grid::Align::Center},
        {"성 명", 12, Grid::Align::Left},
        {"비밀번호", 12, Grid::Align::Left},
        {"관리자 여부", 14, Grid::Align::Left},
    };
}

// A maxLength of zero sets no limit on the box, as for the name box.
QLineEdit* textBox(QWidget* parent, const char* name, int maxLength)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

QLabel* caption(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(u8(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(u8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

frmPwMng::frmPwMng(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent), m_session(session)
{
    setObjectName(QStringLiteral("frmPwMng"));
    setFont(uiFont(QStringLiteral("돋움"), 9));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);

    Label1 = caption(Frame1, "Label1", "부          서");
    comDeptcd = new QComboBox(Frame1);
    comDeptcd->setObjectName(QStringLiteral("comDeptcd"));
    comDeptcd->setEditable(true);
    comDeptcd->setMinimumWidth(twips(3200));
    Label2 = caption(Frame1, "Label2", "사 원 번 호");
    txtSawon = textBox(Frame1, "txtSawon", kSawonLength);
    txtSawon->setFixedWidth(twips(1000));
    txtKornm = textBox(Frame1, "txtKornm", 0);
    // Shows the name that the look-up found; nobody types into it.
    txtKornm->setReadOnly(true);
    // The name box is kept out of the focus, so Enter walks from the number straight to the
    // password.
    txtKornm->setFocusPolicy(Qt::NoFocus);
    QPalette shaded = txtKornm->palette();
    shaded.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    shaded.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    txtKornm->setPalette(shaded);
    Label3 = caption(Frame1, "Label3", "비 밀 번 호");
    txtPassword = textBox(Frame1, "txtPassword", kPasswordLength);
    txtPassword->setFixedWidth(twips(1800));

    nameByCaption(Label1, comDeptcd);
    nameByCaption(Label2, txtSawon);
    nameByCaption(Label3, txtPassword);
    // The name box is named directly because no caption is tied to it.
    txtKornm->setAccessibleName(u8("성명"));

    auto* fields = new QGridLayout(Frame1);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(comDeptcd, 0, 1, 1, 2);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(txtSawon, 1, 1);
    fields->addWidget(txtKornm, 1, 2);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(txtPassword, 2, 1, 1, 2, Qt::AlignLeft);
    fields->setColumnStretch(2, 1);

    Spr = new Grid(this);
    Spr->setObjectName(QStringLiteral("Spr"));
    Spr->setAccessibleName(u8("사원 목록"));
    Spr->setMinimumSize(twipsSize(5800, 5200));
    Spr->setColumns(sheetColumns(), 1);

    cmdOk = button(this, "cmdOk", "확인(&O)");
    cmdDelete = button(this, "cmdDelete", "삭제(&D)");
    cmdCancel = button(this, "cmdCancel", "취소(&C)");
    cmdExit = button(this, "cmdExit", "종료(&X)");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdOk, cmdDelete, cmdCancel, cmdExit})
        buttons->addWidget(b);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame1);
    outer->addWidget(Spr, 1);
    outer->addLayout(buttons);

    setTabControls({comDeptcd, txtSawon, txtPassword, cmdOk, cmdDelete, cmdCancel, cmdExit});
    // Entries 0 to 2 follow the three fields of the Tab list. The number's entry checks for
    // keyboard-only text before it looks up the name.
    setEnterWalk({
        {0, QString(), [this] { comDeptcd_Enter(); },
         [this] {
             ProcQuery();
             focusTo(txtSawon);
         }},
        {1,
         u8(kEnterSawon),
         [this] {
             if (!keyboardTextIn(txtSawon, kLatinSawon))
                 return;
             ProcSawonInfo(txtSawon->text());
             focusTo(txtPassword);
             // The name box is out of the Tab order: what it now holds is
             // told through the field the focus lands on.
             if (!txtKornm->text().isEmpty())
                 tellInPassing(txtPassword, u8("성명 ") + txtKornm->text());
         },
         {}},
        {2,
         u8(kEnterPassword),
         [this] {
             if (keyboardTextIn(txtPassword, kLatinPassword))
                 focusTo(cmdOk);
         },
         {}},
    });
    // Leaving upper-cases the department and the number. The password is also trimmed, so " abc "
    // leaves as "ABC".
    setFieldRule(comDeptcd, OnLeave::Upper, [this] { comDeptcd_GotFocus(); });
    setFieldRule(txtSawon, OnLeave::Upper);
    setFieldRule(txtPassword, OnLeave::TrimUpper);
    setLatinOnly({comDeptcd, txtSawon, txtPassword});

    onClick(cmdOk, [this] { ProcSave(); });
    onClick(cmdDelete, [this] { ProcDelete(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
    onClick(cmdExit, [this] { closeScreen(); });
    // Errors from a grid click are trapped here, around Spr_Click.
    connect(Spr, &Grid::cellClicked, this, [this](long col, long row) { trapErrors([&] { Spr_Click(col, row); }); });

    // The grid is filled before the size is fixed. With the department box still empty, the
    // department text is just "%".
    ProcQuery();
    setFixedSize(sizeHint());
}

// ---- grid -------------------------------------------------------------------

void frmPwMng::ProcQuery()
{
    BusyCursor busy;
    try {
        // For example, "D01  Sales" gives the code "D01" and the text "D01%", and an empty box
        // gives "%".
        m_deptText = trimBlanks(leftChars(comDeptcd->currentText(), kDeptCodeLength)) + QLatin1Char('%');
        ProcClear();
        // The grid comes back with what was read also after a failure, so
        // the screen never keeps a hidden grid.
        GridFill fill(Spr);
        fill.append(*core::OpenEmployees(m_session, m_deptText));
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPwMng::Spr_Click(long /*col*/, long row)
{
    // A click on the header row takes nothing into the boxes.
    if (Spr->activeRow() < 1 || row < 1)
        return;
    Spr->setActiveRow(row);
    // Column 1 holds the number and column 3 the password, in sheetColumns' order. The name comes
    // from the look-up, not from column 2.
    Spr->setActiveCol(1);
    const QString number = trimBlanks(Spr->text());
    txtSawon->setText(number);
    ProcSawonInfo(number);
    Spr->setActiveCol(3);
    // The password box takes the grid's value, so pressing OK right after a click saves it
    // unchanged unless it is edited.
    txtPassword->setText(trimBlanks(Spr->text()));
    // The focus stays on the row; what it filled is told through it.
    if (Spr->hasFocus())
        Spr->tellInPassing(
            u8("사원번호 %1, 성명 %2, 비밀번호 %3").arg(txtSawon->text(), txtKornm->text(), txtPassword->text()));
}

// ---- fields -----------------------------------------------------------------

void frmPwMng::ProcClear()
{
    txtSawon->clear();
    txtKornm->clear();
    txtPassword->clear();
}

void frmPwMng::comDeptcd_GotFocus()
{
    // The text is kept because clearing the editable box empties it. It is restored after a good
    // refill, and also after a failed read before the failure is passed on.
    m_deptText = comDeptcd->currentText();
    try {
        const QStringList entries = core::DepartmentList(m_session);
        comDeptcd->clear();
        comDeptcd->addItems(entries);
    } catch (...) {
        comDeptcd->setEditText(m_deptText);
        throw;
    }
    comDeptcd->setEditText(m_deptText);
}

void frmPwMng::comDeptcd_Enter()
{
    // The box then shows what core::DeptInfo returns for the upper-cased five-character code, and
    // ProcQuery again uses only the first five characters of it.
    comDeptcd->setEditText(ProcDeptInfo(upper(leftChars(comDeptcd->currentText(), kDeptCodeLength))));
    ProcQuery();
    focusTo(txtSawon);
}

QString frmPwMng::ProcDeptInfo(const QString& code)
{
    return core::DeptInfo(m_session, code);
}

void frmPwMng::ProcSawonInfo(const QString& number)
{
    // The number is trimmed and upper-cased for the look-up, so "ab12 " is looked up as "AB12".
    txtKornm->setText(trimBlanks(core::EmployeeName(m_session, upper(trimBlanks(number)))));
}

// ---- buttons ----------------------------------------------------------------

bool frmPwMng::keyboardTextIn(QLineEdit* box, const char* message)
{
    // The check runs on the box's trimmed text, so blanks around the value do not fail it.
    if (isKeyboardText(trimBlanks(box->text())))
        return true;
    inputMessage(u8(message));
    focusTo(box);
    return false;
}

void frmPwMng::ProcSave()
{
    // The number is stored trimmed, and both save and delete key the user by m_sawon.
    m_sawon = trimBlanks(txtSawon->text());
    if (m_sawon.isEmpty()) {
        inputMessage(u8(kEnterSawon));
        focusTo(txtSawon);
        return;
    }
    // The number keys the user's row and the password is typed at the login:
    // neither may hold anything the keys cannot type.
    if (!keyboardTextIn(txtSawon, kLatinSawon))
        return;
    m_password = trimBlanks(txtPassword->text());
    if (m_password.isEmpty()) {
        inputMessage(u8(kEnterPassword));
        focusTo(txtPassword);
        return;
    }
    if (!keyboardTextIn(txtPassword, kLatinPassword))
        return;
    if (!confirm(u8(kConfirmSave))) {
        focusTo(txtSawon);
        return;
    }

    BusyCursor busy;
    // After the write, ProcQuery refills the grid for the same department and empties the boxes.
    core::SaveUser(m_session, m_sawon, m_password);
    ProcQuery();
    focusTo(comDeptcd);
}

void frmPwMng::ProcDelete()
{
    // Delete needs only the number; the password box is not read.
    m_sawon = trimBlanks(txtSawon->text());
    if (m_sawon.isEmpty()) {
        inputMessage(u8(kEnterSawon));
        focusTo(txtSawon);
        return;
    }
    if (!confirm(u8(kConfirmDelete))) {
        focusTo(txtSawon);
        return;
    }

    BusyCursor busy;
    // A false result is reported with kNoSuchUser and leaves the boxes as they are, so the number
    // can be checked.
    if (!core::DeleteUser(m_session, m_sawon)) {
        inputMessage(u8(kNoSuchUser));
        focusTo(txtSawon);
        return;
    }
    ProcQuery();
    focusTo(comDeptcd);
}

void frmPwMng::cmdCancel_Click()
{
    // The department and the grid stay as they are.
    ProcClear();
    focusTo(comDeptcd);
}

frmPwMng::~frmPwMng() = default;

std::unique_ptr<ScreenFrame> createScreen_frmPwMng(core::Session& session)
{
    // The screen is handed back as a ScreenFrame that the caller owns.
    return std::make_unique<frmPwMng>(session);
}

} // namespace keldan
