#include "manage/frmpgmgrant.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/text.h"
#include "widgets/fonts.h"
#include "manage/grid.h"
#include "manage/screens.h"
#include "widgets/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace keldan {

namespace {

const char kCaption[] = " 프로그램 권한 관리";
const char kChooseSystem[] = "시스템을 선택해 주십시오!";
const char kChooseUser[] = "사용자를 선택해 주십시오!";
const char kChooseUserForAction[] = "사용자를 선택(입력)해 주십시오!";
const char kChooseRights[] = "권한선택에서 '저장','삭제','검색','출력','처리'의 권한을 선택해 주십시오!";
const char kChooseLeftRows[] = "권한부여 대상이 되는 프로그램을 선택해 주십시오! (좌측시트에서 선택...)";
const char kChooseRightRows[] = "권한변경 대상이 되는 프로그램을 선택해 주십시오! (우측시트에서 선택...)";
const char kConfirmGrant[] = "선택된 모든 프로그램에 입력한 권한을 부여합니다. 등록 하시겠습니까?";
const char kConfirmChange[] =
    "선택된 모든 프로그램을 입력한 권한으로 수정합니다! 권한이 부여되지 않으면 삭제됩니다. 계속 하시겠습니까?";
const char kNoProgram[] = "선택 프로그램이 없습니다! (전산실 연락바람)";
// When the roll-back itself fails (the connection is gone) nobody can say
// what the server kept; the user must not be told that nothing was stored.
const char kRollbackFailed[] =
    "작업 취소(롤백)에 실패하여 일부 자료가 저장되었을 수 있습니다! 권한을 다시 확인해 주십시오. (전산실 연락바람)";

constexpr int kTopTwips = 2300;
constexpr int kLeftTwips = 800;
constexpr int kCodeLength = 5;

const QString kGridFace = QStringLiteral("돋움체");

struct SheetColumn {
    const char* header;
    double width;
    enum { Tick, Left, Center } kind;
};

const SheetColumn kLeftSheet[] = {
    {"선택", 6, SheetColumn::Tick},
    {"프로그램", 10, SheetColumn::Left},
    {"프로그램 명", 24, SheetColumn::Left},
};

const SheetColumn kRightSheet[] = {
    {"선택", 6, SheetColumn::Tick},     {"프로그램", 8, SheetColumn::Left}, {"프로그램 명", 10, SheetColumn::Left},
    {"저장", 5, SheetColumn::Center},   {"삭제", 5, SheetColumn::Center},   {"검색", 5, SheetColumn::Center},
    {"출력", 5, SheetColumn::Center},   {"처리", 5, SheetColumn::Center},
};

template <size_t N>
void setupSheet(Grid* grid, const SheetColumn (&columns)[N])
{
    const long count = long(N);
    grid->setMaxCols(count);
    grid->setActiveRow(-1);
    grid->setGridFont(kGridFace);
    grid->setRowHeight(-1, 11);
    grid->setRowHeight(0, 15);
    for (long col = 1; col <= count; ++col) {
        const SheetColumn& c = columns[col - 1];
        grid->setActiveRow(0);
        grid->setActiveCol(col);
        grid->setColWidth(col, c.width);
        grid->setText(u8(c.header));
        grid->setActiveRow(-1);
        switch (c.kind) {
        case SheetColumn::Tick:
            grid->setCheckBoxColumn();
            break;
        case SheetColumn::Left:
            grid->setAlignment(Grid::Align::Left);
            break;
        case SheetColumn::Center:
            grid->setAlignment(Grid::Align::Center);
            break;
        }
    }
    // Only the tick boxes stay editable.
    grid->lockBlock(2, 1, grid->maxCols(), grid->maxRows());
}

// Fills a grid from a statement: column 0 is the tick box's number, the
// other columns are text, trimmed. A failure leaves the rows read so far,
// formatted, and the grid shown again; it is reported by the caller.
void fillSheet(core::Session& session, std::unique_ptr<db::Recordset>& rs, Grid* grid, QCheckBox* selectAll, long columns,
               QString sql, const std::function<void()>& setup)
{
    selectAll->setChecked(false);
    grid->setVisible(false);
    auto show = [&] {
        setup();
        grid->setVisible(true);
    };
    try {
        grid->clearGrid();
        grid->setMaxRows(0);
        session.OpenRecordset(rs, sql);
        grid->setMaxCols(columns);
        while (!rs->Eof()) {
            const long row = grid->maxRows() + 1;
            grid->setMaxRows(row);
            grid->setActiveRow(row);
            grid->setActiveCol(1);
            grid->setNumber(qRound64(rs->Fields(0).toDouble()));
            for (long col = 2; col <= columns; ++col) {
                grid->setActiveCol(col);
                grid->setText(trimBlanks(rs->Fields(int(col - 1)).toString()));
            }
            rs->MoveNext();
        }
        rs->Close();
    } catch (...) {
        show();
        throw;
    }
    show();
}

void tickAll(Grid* grid, bool ticked)
{
    const long rows = grid->dataRowCount();
    grid->setActiveCol(1);
    for (long row = 1; row <= rows; ++row) {
        grid->setActiveRow(row);
        grid->setNumber(ticked ? 1 : 0);
    }
}

bool anyTicked(Grid* grid)
{
    // An empty grid passes: the action then writes nothing and only
    // refills the right grid.
    const long rows = grid->dataRowCount();
    if (rows == 0)
        return true;
    for (long row = 1; row <= rows; ++row) {
        if (grid->isTicked(1, row))
            return true;
    }
    return false;
}

QString flag(const QCheckBox* box)
{
    return box->checkState() != Qt::Unchecked ? QStringLiteral("Y") : QStringLiteral("N");
}

QString listText(const QComboBox* list)
{
    return list->currentText();
}

void refillList(QComboBox* list, const QStringList& entries, const QString& remembered)
{
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(-1);
    list->setEditText(remembered);
}

// The condition naming one grant row, shared by the existence check, the
// update and the delete.
QString grantKey(const QString& compCd, const QString& sawon, const QString& programId)
{
    return QLatin1String(" WHERE  comp_cd = '") + db::sqlEscape(compCd) + QLatin1String("' and sawon = '")
           + db::sqlEscape(sawon) + QLatin1String("' and program_id= '") + db::sqlEscape(programId)
           + QLatin1String("'");
}

QCheckBox* rightBox(const char* caption, const char* name, bool ticked, const char* color, QWidget* parent)
{
    auto* box = new QCheckBox(u8(caption), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(ticked);
    if (color)
        box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(QLatin1String(color)));
    return box;
}

QPushButton* button(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(u8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QComboBox* listBox(const char* name, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(true);
    list->setMaxVisibleItems(20);
    return list;
}

// Room for every column of a grid after its set-up, and for the row
// numbers and the scroll bar beside them.
void fitGridWidth(Grid* grid)
{
    const int extra = grid->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8
                      + grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth();
    grid->setMinimumWidth(grid->horizontalHeader()->length() + extra);
}

} // namespace

bool frmPgmGrant::Rights::none() const
{
    const QString n = QStringLiteral("N");
    return save == n && remove == n && query == n && print == n && process == n;
}

frmPgmGrant::frmPgmGrant(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmPgmGrant"));
    setFont(uiFont(QStringLiteral("돋움"), 9));

    // Left half: the system and its programs.
    lblSystem = new QLabel(u8("시 스 템"), this);
    lblSystem->setObjectName(QStringLiteral("lblSystem"));
    comSysModule = listBox("comSysModule", this);
    chkSall = new QCheckBox(u8("전체"), this);
    chkSall->setObjectName(QStringLiteral("chkSall"));
    Spr1 = new Grid(this);
    Spr1->setObjectName(QStringLiteral("Spr1"));

    // Right half: the user and the rights held.
    lblUser = new QLabel(u8("사 용 자"), this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    comSawon = listBox("comSawon", this);
    chkUall = new QCheckBox(u8("전체"), this);
    chkUall->setObjectName(QStringLiteral("chkUall"));
    Spr2 = new Grid(this);
    Spr2->setObjectName(QStringLiteral("Spr2"));

    // Middle panel: the rights to give and the two actions.
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    lblHeading = new QLabel(u8("권 한 선 택"), Frame1);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setFont(uiFont(QStringLiteral("돋움"), 12, true));
    lblHeading->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; }"));
    lblHeading->setAlignment(Qt::AlignCenter);
    chkSave_yn = rightBox("자료저장 가능", "chkSave_yn", false, "#ff0000", Frame1);
    chkDelete_yn = rightBox("자료삭제 가능", "chkDelete_yn", false, "#ff0000", Frame1);
    chkQuery_yn = rightBox("자료검색 가능", "chkQuery_yn", true, "#000000", Frame1);
    chkPrint_yn = rightBox("자료출력 가능", "chkPrint_yn", true, nullptr, Frame1);
    chkProcess_yn = rightBox("자료처리 가능", "chkProcess_yn", false, "#ff0000", Frame1);
    cmdOk = button("등 록 (&S) ☞", "cmdOk", Frame1);
    cmdDelete = button("권한변경 (&C)", "cmdDelete", Frame1);
    cmdExit = button("종 료 (&E)", "cmdExit", Frame1);
    lblGrantGuide = new QLabel(QStringList{u8("왼쪽에서 자료를 선택하고"), u8("권한을 체크한 후 등록버튼을"),
                                           u8("누르면 해당 프로그램에 "), u8("권한이 부여됩니다.")}
                                   .join(QLatin1Char('\n')),
                               Frame1);
    lblGrantGuide->setObjectName(QStringLiteral("lblGrantGuide"));
    lblChangeGuide = new QLabel(QStringList{u8("오른쪽에서 자료를 선택하고"), u8("권한을 체크한 후 삭제버튼을"),
                                            u8("누르면 해당 프로그램에 "), u8("권한이 삭제됩니다.")}
                                    .join(QLatin1Char('\n')),
                                Frame1);
    lblChangeGuide->setObjectName(QStringLiteral("lblChangeGuide"));

    SSheetInit();
    USheetInit();
    fitGridWidth(Spr1);
    fitGridWidth(Spr2);
    Spr1->setMinimumHeight(twips(7000));
    Spr2->setMinimumHeight(twips(7000));

    auto strip = [](QLabel* label, QComboBox* list, QCheckBox* all) {
        auto* row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(list, 1);
        row->addWidget(all);
        return row;
    };
    auto* left = new QVBoxLayout;
    left->addLayout(strip(lblSystem, comSysModule, chkSall));
    left->addWidget(Spr1, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(strip(lblUser, comSawon, chkUall));
    right->addWidget(Spr2, 1);

    auto* panel = new QVBoxLayout(Frame1);
    panel->addWidget(lblHeading);
    panel->addSpacing(twips(120));
    for (QCheckBox* box : {chkSave_yn, chkDelete_yn, chkQuery_yn, chkPrint_yn, chkProcess_yn})
        panel->addWidget(box);
    panel->addSpacing(twips(240));
    for (QPushButton* b : {cmdOk, cmdDelete, cmdExit})
        panel->addWidget(b);
    panel->addStretch(1);
    panel->addWidget(lblGrantGuide);
    panel->addSpacing(twips(180));
    panel->addWidget(lblChangeGuide);

    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addWidget(Frame1);
    outer->addLayout(right, 1);
    setFixedSize(sizeHint());

    setTabControls({comSysModule, comSawon, cmdOk, cmdDelete, cmdExit});
    setEnterWalk({
        {0, u8(kChooseSystem),
         [this] {
             SQuery();
             // The user list is refilled as the focus enters it.
             focusTo(comSawon);
         },
         {}},
        {1, u8(kChooseUser),
         [this] {
             UQuery();
             focusTo(cmdOk);
         },
         {}},
    });
    setFieldRule(comSysModule, OnLeave::Upper, [this] { comSysModule_GotFocus(); });
    setFieldRule(comSawon, OnLeave::Upper, [this] { comSawon_GotFocus(); });
    connect(chkSall, &QCheckBox::toggled, this, [this] { chkSall_Click(); });
    connect(chkUall, &QCheckBox::toggled, this, [this] { chkUall_Click(); });
    onClick(cmdOk, [this] { cmdOk_Click(); });
    onClick(cmdDelete, [this] { cmdDelete_Click(); });
    onClick(cmdExit, [this] { cmdExit_Click(); });
}

// ---- lists ------------------------------------------------------------------

void frmPgmGrant::comSysModule_GotFocus()
{
    const QString remembered = listText(comSysModule);
    QStringList entries;
    try {
        entries = m_session.ReadColumn(QStringLiteral("SELECT sysmodule + ' : ' + isnull(module_knm,' ') FROM sysinfo ORDER BY 1"));
    } catch (const std::exception& e) {
        // The list keeps its entries and the typed text.
        runtimeError(e);
        return;
    }
    refillList(comSysModule, entries, remembered);
    if (trimBlanks(remembered).isEmpty() && comSysModule->count() > 0)
        comSysModule->setCurrentIndex(0);
}

void frmPgmGrant::comSawon_GotFocus()
{
    const QString remembered = listText(comSawon);
    QStringList entries;
    try {
        // Joined on the employee number alone, as the users are listed
        // across companies' staff: one entry per distinct name.
        entries = m_session.ReadColumn(
            QStringLiteral("SELECT a.sawon + ' : ' + isnull(rtrim(b.kornm),'관리자') FROM sysuser a LEFT OUTER JOIN "
                           "human b ON a.sawon = b.sawon")
            + QLatin1String(" WHERE a.comp_cd = '") + db::sqlEscape(m_session.management.compCd)
            + QLatin1String("' and a.sysmng_yn = 'N'") + QLatin1String(" GROUP BY a.sawon, b.kornm  ORDER BY b.kornm"));
    } catch (const std::exception& e) {
        runtimeError(e);
        return;
    }
    refillList(comSawon, entries, remembered);
}

// ---- grids ------------------------------------------------------------------

void frmPgmGrant::SQuery()
{
    BusyCursor busy;
    m_sysModule = leftChars(listText(comSysModule), kCodeLength);
    try {
        fillSheet(m_session, m_rs, Spr1, chkSall, 3,
                  QLatin1String("SELECT  0, program_id, isnull(program_nm,' ')") + QLatin1String("   FROM  pgminfo ")
                      + QLatin1String(" WHERE  sysmodule = '") + db::sqlEscape(m_sysModule)
                      + QLatin1String("' AND use_yn = 'Y' ORDER BY program_id"),
                  [this] { SSheetInit(); });
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPgmGrant::UQuery()
{
    BusyCursor busy;
    m_sawon = leftChars(listText(comSawon), kCodeLength);
    try {
        fillSheet(m_session, m_rs, Spr2, chkUall, 8,
                  QLatin1String("SELECT  0, a.program_id, isnull(b.program_nm,' '), isnull(a.save_yn,'N'), "
                                "isnull(a.delete_yn,'N'),")
                      + QLatin1String("isnull(a.query_yn,'N'), isnull(a.print_yn,'N'), isnull(a.process_yn,'N')")
                      + QLatin1String("   FROM  pgmgrant a, pgminfo b") + QLatin1String(" WHERE  a.program_id = b.program_id")
                      + QLatin1String("     AND  a.comp_cd = '") + db::sqlEscape(m_session.management.compCd)
                      + QLatin1String("' and a.sawon = '") + db::sqlEscape(m_sawon)
                      + QLatin1String("' and b.use_yn = 'Y' order by a.program_id"),
                  [this] { USheetInit(); });
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPgmGrant::SSheetInit()
{
    setupSheet(Spr1, kLeftSheet);
}

void frmPgmGrant::USheetInit()
{
    setupSheet(Spr2, kRightSheet);
}

void frmPgmGrant::chkSall_Click()
{
    tickAll(Spr1, chkSall->isChecked());
}

void frmPgmGrant::chkUall_Click()
{
    tickAll(Spr2, chkUall->isChecked());
}

// ---- actions ----------------------------------------------------------------

frmPgmGrant::Rights frmPgmGrant::tickedRights() const
{
    return Rights{flag(chkSave_yn), flag(chkDelete_yn), flag(chkQuery_yn), flag(chkPrint_yn), flag(chkProcess_yn)};
}

void frmPgmGrant::ProcGrant()
{
    if (trimBlanks(listText(comSawon)).isEmpty()) {
        inputMessage(u8(kChooseUserForAction));
        focusTo(comSawon);
        return;
    }
    m_sawon = leftChars(listText(comSawon), kCodeLength);
    if (tickedRights().none()) {
        inputMessage(u8(kChooseRights));
        focusTo(chkSave_yn);
        return;
    }
    if (!anyTicked(Spr1)) {
        inputMessage(u8(kChooseLeftRows));
        focusTo(chkSave_yn);
        return;
    }
    if (!confirm(u8(kConfirmGrant))) {
        focusTo(comSysModule);
        return;
    }

    const Rights r = tickedRights();
    const QString sawon = m_sawon;
    runBatch(Spr1, [&](const QString& programId) {
        const QString key = grantKey(m_session.management.compCd, sawon, programId);
        QString sql = QLatin1String("SELECT program_id  FROM pgmgrant  ") + key;
        m_session.OpenRecordset(m_rs, sql);
        if (m_rs->RecordCount() > 0) {
            m_session.ExecuteSql(QLatin1String("UPDATE pgmgrant SET save_yn = '") + db::sqlEscape(r.save)
                       + QLatin1String("', delete_yn = '") + db::sqlEscape(r.remove) + QLatin1String("', query_yn = '")
                       + db::sqlEscape(r.query) + QLatin1String("', print_yn = '") + db::sqlEscape(r.print)
                       + QLatin1String("', process_yn = '") + db::sqlEscape(r.process) + QLatin1String("'") + key);
        } else {
            m_session.ExecuteSql(QLatin1String("INSERT INTO pgmgrant "
                                     "(comp_cd,sawon,program_id,save_yn,delete_yn,query_yn,print_yn,process_yn)")
                       + QLatin1String(" VALUES('") + db::sqlEscape(m_session.management.compCd) + QLatin1String("','")
                       + db::sqlEscape(sawon) + QLatin1String("','") + db::sqlEscape(programId)
                       + QLatin1String("','") + db::sqlEscape(r.save) + QLatin1String("','") + db::sqlEscape(r.remove)
                       + QLatin1String("','") + db::sqlEscape(r.query) + QLatin1String("','") + db::sqlEscape(r.print)
                       + QLatin1String("','") + db::sqlEscape(r.process) + QLatin1String("');"));
        }
        m_rs->Close();
        return true;
    });
}

void frmPgmGrant::ProcChange()
{
    if (trimBlanks(listText(comSawon)).isEmpty()) {
        inputMessage(u8(kChooseUserForAction));
        focusTo(comSawon);
        return;
    }
    m_sawon = leftChars(listText(comSawon), kCodeLength);
    if (!anyTicked(Spr2)) {
        inputMessage(u8(kChooseRightRows));
        return;
    }
    if (!confirm(u8(kConfirmChange))) {
        focusTo(comSawon);
        return;
    }

    const Rights r = tickedRights();
    const QString sawon = m_sawon;
    runBatch(Spr2, [&](const QString& programId) {
        const QString key = grantKey(m_session.management.compCd, sawon, programId);
        QString sql = QLatin1String("SELECT program_id  FROM pgmgrant  ") + key;
        m_session.OpenRecordset(m_rs, sql);
        if (m_rs->RecordCount() == 0)
            return false;
        if (r.none()) {
            m_session.ExecuteSql(QLatin1String("DELETE  FROM  pgmgrant ") + key);
        } else {
            m_session.ExecuteSql(QLatin1String("UPDATE pgmgrant SET save_yn = '") + db::sqlEscape(r.save)
                       + QLatin1String("', delete_yn = '") + db::sqlEscape(r.remove) + QLatin1String("', query_yn = '")
                       + db::sqlEscape(r.query) + QLatin1String("', print_yn = '") + db::sqlEscape(r.print)
                       + QLatin1String("', process_yn = '") + db::sqlEscape(r.process) + QLatin1String("'") + key);
        }
        m_rs->Close();
        return true;
    });
}

void frmPgmGrant::runBatch(Grid* grid, const std::function<bool(const QString&)>& writeRow)
{
    BusyCursor busy;
    db::Connection& conn = m_session.connection();
    try {
        conn.BeginTrans();
    } catch (const std::exception& e) {
        busy.release();
        runtimeError(e);
        return;
    }

    try {
        const long rows = grid->dataRowCount();
        for (long row = 1; row <= rows; ++row) {
            grid->setActiveRow(row);
            grid->setActiveCol(1);
            if (!Grid::readsAsOne(grid->text()))
                continue;
            grid->setActiveCol(2);
            if (!writeRow(trimBlanks(grid->text()))) {
                // The grant was removed since the grid was filled, or never
                // belonged to the user now named: the batch stores nothing.
                const QString failedRollBack = rollBack();
                busy.release();
                inputMessage(u8(kNoProgram) + failedRollBack);
                return;
            }
        }
    } catch (const std::exception& e) {
        const QString failedRollBack = rollBack();
        busy.release();
        runtimeError(errorText(e) + failedRollBack);
        return;
    }

    // Refilled inside the transaction, so the grid shows what is written.
    UQuery();
    busy.release();
    try {
        conn.CommitTrans();
    } catch (const std::exception& e) {
        const QString failedRollBack = rollBack();
        runtimeError(errorText(e) + failedRollBack);
        // The grid showed the rows that were not kept.
        UQuery();
    }
}

QString frmPgmGrant::rollBack()
{
    try {
        m_session.connection().RollbackTrans();
        return QString();
    } catch (const std::exception& e) {
        return QLatin1String("\n\n") + u8(kRollbackFailed) + QLatin1Char('\n') + errorText(e);
    }
}

// ---- buttons ----------------------------------------------------------------

void frmPgmGrant::cmdOk_Click()
{
    ProcGrant();
}

void frmPgmGrant::cmdDelete_Click()
{
    ProcChange();
}

void frmPgmGrant::cmdExit_Click()
{
    procExit();
}

void frmPgmGrant::procExit()
{
    closeScreen();
}

frmPgmGrant::~frmPgmGrant() = default;

std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant(core::Session& session)
{
    return std::make_unique<frmPgmGrant>(session);
}

} // namespace keldan
