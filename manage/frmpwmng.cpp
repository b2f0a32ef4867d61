#include "manage/frmpwmng.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/text.h"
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

#include <iterator>

namespace keldan {

namespace {

const char kCaption[] = " 사용자 관리";
const char kEnterSawon[] = "사원번호를 입력해 주십시오!";
const char kEnterPassword[] = "비밀번호를 입력해 주십시오!";
const char kConfirmSave[] = "자료를 저장 하시겠습니까 ?";
const char kConfirmDelete[] = "자료를 삭제 하시겠습니까 ?";
const char kNoSuchUser[] = "삭제 대상의 사원이 없습니다! 확인 후...";

constexpr int kTopTwips = 2000;
constexpr int kLeftTwips = 3200;
constexpr int kSawonLength = 5;
constexpr int kPasswordLength = 10;
constexpr int kDeptCodeLength = 5;

struct SheetColumn {
    const char* header;
    double width;
    Grid::Align align;
};

const SheetColumn kColumns[] = {
    {"사번", 10, Grid::Align::Center},
    {"성 명", 12, Grid::Align::Left},
    {"비밀번호", 12, Grid::Align::Left},
    {"관리자 여부", 14, Grid::Align::Left},
};
constexpr long kColumnCount = long(std::size(kColumns));

QLatin1String l1(const char* text)
{
    return QLatin1String(text);
}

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

// The statement that checks whether the number is a user of the company;
// the save and the delete both start with it.
QString userRowSql(const QString& compCd, const QString& number)
{
    return l1("SELECT sawon  FROM sysuser  WHERE  comp_cd = '") + db::sqlEscape(compCd)
           + l1("' and sawon = '") + db::sqlEscape(number) + l1("'");
}

} // namespace

frmPwMng::frmPwMng(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent)
    , m_session(session)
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
    txtKornm->setFocusPolicy(Qt::NoFocus);
    QPalette shaded = txtKornm->palette();
    shaded.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    shaded.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    txtKornm->setPalette(shaded);
    Label3 = caption(Frame1, "Label3", "비 밀 번 호");
    txtPassword = textBox(Frame1, "txtPassword", kPasswordLength);
    txtPassword->setFixedWidth(twips(1800));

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
    Spr->setMinimumSize(twipsSize(5800, 5200));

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
    setEnterWalk({
        {0, QString(), [this] { comDeptcd_Enter(); },
         [this] {
             ProcQuery();
             focusTo(txtSawon);
         }},
        {1, u8(kEnterSawon),
         [this] {
             ProcSawonInfo(txtSawon->text());
             focusTo(txtPassword);
         },
         {}},
        {2, u8(kEnterPassword), [this] { focusTo(cmdOk); }, {}},
    });
    setFieldRule(comDeptcd, OnLeave::Upper, [this] { comDeptcd_GotFocus(); });
    setFieldRule(txtSawon, OnLeave::Upper);
    setFieldRule(txtPassword, OnLeave::TrimUpper);

    // A click, by mouse or by its access key, moves the focus to the button
    // first, so the field being left is normalised before the action runs.
    onClick(cmdOk, [this] {
        focusTo(cmdOk);
        ProcSave();
    });
    onClick(cmdDelete, [this] {
        focusTo(cmdDelete);
        ProcDelete();
    });
    onClick(cmdCancel, [this] {
        focusTo(cmdCancel);
        cmdCancel_Click();
    });
    onClick(cmdExit, [this] { closeScreen(); });
    connect(Spr, &Grid::cellClicked, this, [this](long col, long row) { trapErrors([&] { Spr_Click(col, row); }); });

    ProcQuery();
    setFixedSize(sizeHint());
}

// ---- grid -------------------------------------------------------------------

void frmPwMng::ProcSheetInit()
{
    Spr->setMaxCols(kColumnCount);
    Spr->setActiveRow(-1);
    Spr->setGridFont(QStringLiteral("돋움체"));
    Spr->setRowHeight(-1, 11);
    Spr->setRowHeight(0, 15);
    for (long col = 1; col <= kColumnCount; ++col) {
        const SheetColumn& column = kColumns[col - 1];
        Spr->setActiveCol(col);
        Spr->setActiveRow(0);
        Spr->setColWidth(col, column.width);
        Spr->setText(u8(column.header));
        Spr->setActiveRow(-1);
        Spr->setAlignment(column.align);
    }
    // For reading and choosing only.
    Spr->lockBlock(1, 1, Spr->maxCols(), Spr->maxRows());
}

void frmPwMng::ProcQuery()
{
    BusyCursor busy;
    try {
        m_deptText = trimBlanks(leftChars(comDeptcd->currentText(), kDeptCodeLength)) + QLatin1Char('%');
        ProcClear();
        Spr->setVisible(false);
        Spr->clearGrid();
        Spr->setMaxRows(0);

        // Every current employee of the department, with the user row when
        // there is one.
        QString sql = l1("SELECT  a.sawon, isnull(a.kornm,'") + u8("관리자")
                      + l1("'), isnull(b.password,' '), isnull(b.sysmng_yn,'N')")
                      + l1("   FROM  human a LEFT OUTER JOIN sysuser b ON a.comp_cd = b.comp_cd and a.sawon = b.sawon ")
                      + l1(" WHERE  a.comp_cd = '") + db::sqlEscape(m_session.management.compCd) + l1("'")
                      + l1("      AND  a.deptcd Like '") + db::sqlEscape(m_deptText)
                      + l1("' AND (a.outdt = ' ' or a.outdt is null) ORDER BY 1");
        m_session.OpenRecordset(m_rs, sql);
        Spr->setMaxCols(kColumnCount);
        long row = 0;
        while (!m_rs->Eof()) {
            Spr->setMaxRows(++row);
            Spr->setActiveRow(row);
            for (long col = 1; col <= kColumnCount; ++col) {
                Spr->setActiveCol(col);
                Spr->setText(trimBlanks(m_rs->Fields(int(col - 1)).toString()));
            }
            m_rs->MoveNext();
        }
        m_rs->Close();
        ProcSheetInit();
        Spr->setVisible(true);
    } catch (const std::exception& e) {
        // The grid was hidden for the fill: it comes back with what was read,
        // so the screen never keeps a hidden grid.
        ProcSheetInit();
        Spr->setVisible(true);
        runtimeError(e);
    }
}

void frmPwMng::Spr_Click(long /*col*/, long row)
{
    // A click on the header row takes nothing into the boxes.
    if (Spr->activeRow() < 1 || row < 1)
        return;
    Spr->setActiveRow(row);
    Spr->setActiveCol(1);
    const QString number = trimBlanks(Spr->text());
    txtSawon->setText(number);
    ProcSawonInfo(number);
    Spr->setActiveCol(3);
    txtPassword->setText(trimBlanks(Spr->text()));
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
    m_deptText = comDeptcd->currentText();
    QString sql = l1("SELECT a.deptcd + ' : ' + rtrim(b.deptnms) FROM human a, department b")
                  + l1("  WHERE a.comp_cd = b.comp_cd and a.deptcd = b.deptcd ") + l1("       AND a.comp_cd = '")
                  + db::sqlEscape(m_session.management.compCd) + l1("' and (a.outdt = ' ' or a.outdt is null)")
                  + l1("  GROUP BY a.deptcd + ' : ' + rtrim(b.deptnms) ORDER BY 1");
    try {
        const QStringList entries = m_session.ReadColumn(sql);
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
    comDeptcd->setEditText(ProcDeptInfo(upper(leftChars(comDeptcd->currentText(), kDeptCodeLength))));
    ProcQuery();
    focusTo(txtSawon);
}

QString frmPwMng::ProcDeptInfo(const QString& code)
{
    QString sql = l1("SELECT deptcd + ' : ' + rtrim(deptnms) FROM department") + l1("  WHERE comp_cd = '")
                  + db::sqlEscape(m_session.management.compCd) + l1("' and deptcd = '") + db::sqlEscape(code) + l1("'");
    QString found;
    m_session.ReadFirstValue(sql, &found);
    return found;
}

void frmPwMng::ProcSawonInfo(const QString& number)
{
    QString sql = l1("SELECT isnull(kornm,' ')  FROM human") + l1(" WHERE comp_cd = '") + db::sqlEscape(m_session.management.compCd)
                  + l1("' AND sawon = '") + db::sqlEscape(upper(trimBlanks(number))) + l1("'");
    QString name;
    m_session.ReadFirstValue(sql, &name);
    txtKornm->setText(trimBlanks(name));
}

// ---- buttons ----------------------------------------------------------------

void frmPwMng::ProcSave()
{
    // Capitals here as well as on leaving the boxes: an access key presses
    // the button without the box ever being left.
    m_sawon = upper(trimBlanks(txtSawon->text()));
    if (m_sawon.isEmpty()) {
        inputMessage(u8(kEnterSawon));
        focusTo(txtSawon);
        return;
    }
    m_password = upper(trimBlanks(txtPassword->text()));
    if (m_password.isEmpty()) {
        inputMessage(u8(kEnterPassword));
        focusTo(txtPassword);
        return;
    }
    if (!confirm(u8(kConfirmSave))) {
        focusTo(txtSawon);
        return;
    }

    BusyCursor busy;
    QString sql = userRowSql(m_session.management.compCd, m_sawon);
    m_session.OpenRecordset(m_rs, sql);
    if (m_rs->RecordCount() > 0) {
        m_session.ExecuteSql(l1("UPDATE sysuser SET password = '") + db::sqlEscape(m_password) + l1("'")
                   + l1("  WHERE  comp_cd = '") + db::sqlEscape(m_session.management.compCd) + l1("' and sawon = '")
                   + db::sqlEscape(m_sawon) + l1("'"));
    } else {
        // A new user is never a manager.
        m_session.ExecuteSql(l1("INSERT INTO sysuser (comp_cd,sawon,password,sysmng_yn)") + l1(" VALUES('")
                   + db::sqlEscape(m_session.management.compCd) + l1("','") + db::sqlEscape(m_sawon) + l1("','")
                   + db::sqlEscape(m_password) + l1("','") + l1("N") + l1("');"));
    }
    m_rs->Close();
    ProcQuery();
    focusTo(comDeptcd);
}

void frmPwMng::ProcDelete()
{
    m_sawon = upper(trimBlanks(txtSawon->text()));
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
    QString sql = userRowSql(m_session.management.compCd, m_sawon);
    m_session.OpenRecordset(m_rs, sql);
    if (m_rs->RecordCount() == 0) {
        m_rs->Close();
        inputMessage(u8(kNoSuchUser));
        focusTo(txtSawon);
        return;
    }
    // The user's grants stay: only the user row goes.
    m_session.ExecuteSql(l1("DELETE  FROM  sysuser") + l1(" WHERE  comp_cd = '") + db::sqlEscape(m_session.management.compCd)
               + l1("' and sawon = '") + db::sqlEscape(m_sawon) + l1("'"));
    m_rs->Close();
    ProcQuery();
    focusTo(comDeptcd);
}

void frmPwMng::cmdCancel_Click()
{
    ProcClear();
    focusTo(comDeptcd);
}

frmPwMng::~frmPwMng() = default;

std::unique_ptr<ScreenFrame> createScreen_frmPwMng(core::Session& session)
{
    return std::make_unique<frmPwMng>(session);
}

} // namespace keldan
