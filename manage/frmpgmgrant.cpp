/*
 * Runs the program-rights screen. The left grid lists the programs of the system chosen in
 * comSysModule, and the right grid lists the programs the user chosen in comSawon holds, each with
 * five Y/N rights. The tick boxes in the middle panel pick the rights: Register grants them on
 * every ticked left row, and Change rewrites every ticked right row with them. Each action is one
 * core call that takes the user code, the ticked program IDs and a Rights set, runs a callback
 * that refills the right grid inside its transaction, and returns a BatchResult that
 * showBatchResult turns into a message. Both lists refill from core as they get focus and keep
 * whatever text was typed.
 */
#include "manage/frmpgmgrant.h"

#include "core/grants.h"
#include "data/text.h"
#include "widgets/captions.h"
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
const char kLatinUser[] = "사용자는 영문,숫자로 입력해 주십시오!";
const char kChooseRights[] = "권한선택에서 '저장','삭제','검색','출력','처리'의 권한을 선택해 주십시오!";
const char kChooseLeftRows[] = "권한부여 대상이 되는 프로그램을 선택해 주십시오! (좌측시트에서 선택...)";
const char kChooseRightRows[] = "권한변경 대상이 되는 프로그램을 선택해 주십시오! (우측시트에서 선택...)";
const char kConfirmGrant[] = "선택된 모든 프로그램에 입력한 권한을 부여합니다. 등록 하시겠습니까?";
const char kConfirmChange[] =
    "선택된 모든 프로그램을 입력한 권한으로 수정합니다! 권한이 부여되지 않으면 삭제됩니다. 계속 하시겠습니까?";
const char kNoProgram[] = "선택 프로그램이 없습니다! (전산실 연락바람)";
const char kRollbackFailed[] =
    "작업 취소(롤백)에 실패하여 일부 자료가 저장되었을 수 있습니다! 권한을 다시 확인해 주십시오. (전산실 연락바람)";

constexpr int kTopTwips = 2300;
constexpr int kLeftTwips = 800;
// Codes are the first kCodeLength characters of a list's text, so a text of "ACC01 Accounting"
// gives the code "ACC01".
constexpr int kCodeLength = 5;

// Only the tick boxes stay editable.
constexpr long kFirstLocked = 2;

// Both sheets put the program ID in the second column, so one helper can read column 2 of either
// grid.
std::vector<Grid::Column> leftSheet()
{
    return {
        {"선택", 6, Grid::Align::Left, true},
        {"프로그램", 10},
        {"프로그램 명", 24},
    };
}

// The five right columns follow the order in which tickedRights builds Rights: save, delete,
// query, print, process.
std::vector<Grid::Column> rightSheet()
{
    const auto centred = Grid::Align::Center;
    return {
        {"선택", 6, Grid::Align::Left, true},
        {"프로그램", 8},
        {"프로그램 명", 10},
        {"저장", 5, centred},
        {"삭제", 5, centred},
        {"검색", 5, centred},
        {"출력", 5, centred},
        {"처리", 5, centred},
    };
}

bool anyTicked(const Grid* grid)
{
    // An empty grid passes: the action then writes nothing and only
    // refills the right grid.
    return grid->dataRowCount() == 0 || !grid->tickedRows().empty();
}

// The program IDs of the ticked rows, in order.
QStringList tickedPrograms(const Grid* grid)
{
    QStringList ids;
    // Each ID is trimmed of surrounding blanks before it goes to the core call.
    for (long row : grid->tickedRows())
        ids << trimBlanks(grid->gridModel()->cell(2, row));
    return ids;
}

QString flag(const QCheckBox* box)
{
    // A partly checked box counts as granted, because anything but Unchecked gives "Y".
    return box->checkState() != Qt::Unchecked ? QStringLiteral("Y") : QStringLiteral("N");
}

QString listText(const QComboBox* list)
{
    return list->currentText();
}

void refillList(QComboBox* list, const QStringList& entries, const QString& remembered)
{
    // With no current index and the remembered edit text set back, the list keeps what the user
    // had typed or chosen instead of jumping to an entry.
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(-1);
    list->setEditText(remembered);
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
    // Editable, so a code can be typed as well as picked; listText returns the typed text either
    // way.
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

frmPgmGrant::frmPgmGrant(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent), m_session(session)
{
    setObjectName(QStringLiteral("frmPgmGrant"));
    setFont(uiFont(QStringLiteral("돋움"), 9));

    // Left half: the system and its programs.
    lblSystem = new QLabel(u8("시 스 템"), this);
    lblSystem->setObjectName(QStringLiteral("lblSystem"));
    comSysModule = listBox("comSysModule", this);
    chkSall = new QCheckBox(u8("전체"), this);
    chkSall->setObjectName(QStringLiteral("chkSall"));
    // The two "전체" boxes, told apart by what they tick.
    chkSall->setAccessibleName(u8("프로그램 전체 선택"));
    Spr1 = new Grid(this);
    Spr1->setObjectName(QStringLiteral("Spr1"));
    Spr1->setAccessibleName(u8("프로그램 목록"));
    Spr1->setColumns(leftSheet(), kFirstLocked);

    // Right half: the user and the rights held.
    lblUser = new QLabel(u8("사 용 자"), this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    comSawon = listBox("comSawon", this);
    chkUall = new QCheckBox(u8("전체"), this);
    chkUall->setObjectName(QStringLiteral("chkUall"));
    chkUall->setAccessibleName(u8("권한 전체 선택"));
    Spr2 = new Grid(this);
    Spr2->setObjectName(QStringLiteral("Spr2"));
    Spr2->setAccessibleName(u8("사용자 권한 목록"));
    nameByCaption(lblSystem, comSysModule);
    nameByCaption(lblUser, comSawon);
    Spr2->setColumns(rightSheet(), kFirstLocked);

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
    // Search and print start ticked and the other three start unticked, so Register with no change
    // to the boxes grants only search and print.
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

    // Both grids are set up before fitGridWidth, which measures the header length that the set-up
    // produces.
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
    // Fixed at the layout's natural size, which takes in both grids' minimum widths and heights
    // set above.
    setFixedSize(sizeHint());

    // Only the two lists and the three buttons are on the tab path; the grids and the rights boxes
    // are left out of it.
    setTabControls({comSysModule, comSawon, cmdOk, cmdDelete, cmdExit});
    // Enter on the system list loads its programs and moves to the user list; Enter on the user
    // list loads that user's rights only if the code passes the keyboard check.
    setEnterWalk({
        {0,
         u8(kChooseSystem),
         [this] {
             SQuery();
             // The user list is refilled as the focus enters it.
             focusTo(comSawon);
         },
         {}},
        {1,
         u8(kChooseUser),
         [this] {
             if (!userCodeTyped())
                 return;
             UQuery();
             focusTo(cmdOk);
         },
         {}},
    });
    // Each list is upper-cased when the focus leaves it and refilled from core when it gets the
    // focus, through the handlers below.
    setFieldRule(comSysModule, OnLeave::Upper, [this] { comSysModule_GotFocus(); });
    setFieldRule(comSawon, OnLeave::Upper, [this] { comSawon_GotFocus(); });
    setLatinOnly({comSysModule, comSawon});
    // Toggling either "전체" box ticks or unticks every row of its grid; SQuery and UQuery clear the
    // box, which unticks all rows if it was set.
    connect(chkSall, &QCheckBox::toggled, this, [this] { chkSall_Click(); });
    connect(chkUall, &QCheckBox::toggled, this, [this] { chkUall_Click(); });
    onClick(cmdOk, [this] { cmdOk_Click(); });
    onClick(cmdDelete, [this] { cmdDelete_Click(); });
    onClick(cmdExit, [this] { cmdExit_Click(); });
}

// ---- lists ------------------------------------------------------------------

void frmPgmGrant::comSysModule_GotFocus()
{
    // The text is read before the refill so that what was typed survives it.
    const QString remembered = listText(comSysModule);
    QStringList entries;
    try {
        entries = core::GrantSystemList(m_session);
    } catch (const std::exception& e) {
        // The list keeps its entries and the typed text.
        runtimeError(e);
        return;
    }
    refillList(comSysModule, entries, remembered);
    // With nothing typed, the first system is chosen, so Enter on the list can load programs at
    // once; a typed code is kept as it is.
    if (trimBlanks(remembered).isEmpty() && comSysModule->count() > 0)
        comSysModule->setCurrentIndex(0);
}

void frmPgmGrant::comSawon_GotFocus()
{
    const QString remembered = listText(comSawon);
    QStringList entries;
    try {
        entries = core::GrantUserList(m_session);
    } catch (const std::exception& e) {
        runtimeError(e);
        return;
    }
    refillList(comSawon, entries, remembered);
}

// ---- grids ------------------------------------------------------------------

// A failure is reported here and leaves the rows read so far, set up, and
// the grid shown again.
void frmPgmGrant::SQuery()
{
    BusyCursor busy;
    // m_sysModule keeps the code the left grid was last filled for.
    m_sysModule = leftChars(listText(comSysModule), kCodeLength);
    chkSall->setChecked(false);
    try {
        GridFill fill(Spr1);
        fill.append(*core::OpenSystemPrograms(m_session, m_sysModule));
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPgmGrant::UQuery()
{
    BusyCursor busy;
    // m_sawon is set here as well, so after Enter on the user list it names the user whose rights
    // the right grid shows.
    m_sawon = leftChars(listText(comSawon), kCodeLength);
    chkUall->setChecked(false);
    try {
        GridFill fill(Spr2);
        fill.append(*core::OpenUserGrants(m_session, m_sawon));
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPgmGrant::SSheetInit()
{
    Spr1->setUp();
}

void frmPgmGrant::USheetInit()
{
    Spr2->setUp();
}

void frmPgmGrant::chkSall_Click()
{
    Spr1->tickAll(chkSall->isChecked());
}

void frmPgmGrant::chkUall_Click()
{
    Spr2->tickAll(chkUall->isChecked());
}

// ---- actions ----------------------------------------------------------------

core::Rights frmPgmGrant::tickedRights() const
{
    // Built fresh from the five boxes on each call, in save, delete, query, print, process order.
    return core::Rights{flag(chkSave_yn), flag(chkDelete_yn), flag(chkQuery_yn), flag(chkPrint_yn),
                        flag(chkProcess_yn)};
}

bool frmPgmGrant::userCodeTyped()
{
    // The user's code keys every row written; one the keys cannot type is
    // no user's.
    if (isKeyboardText(leftChars(listText(comSawon), kCodeLength)))
        return true;
    inputMessage(u8(kLatinUser));
    focusTo(comSawon);
    return false;
}

// The checks run in a fixed order and stop at the first failure: a user is present, the user code
// can be typed, at least one right is ticked, left rows are ticked, and the user confirms.
void frmPgmGrant::ProcGrant()
{
    if (trimBlanks(listText(comSawon)).isEmpty()) {
        inputMessage(u8(kChooseUserForAction));
        focusTo(comSawon);
        return;
    }
    if (!userCodeTyped())
        return;
    // The user code is read again here, so the grant goes to the user now in the list, not the one
    // the right grid last showed.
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
    // If the confirmation is declined, the focus goes back to the system list and nothing is
    // written.
    if (!confirm(u8(kConfirmGrant))) {
        focusTo(comSysModule);
        return;
    }

    BusyCursor busy;
    // The ticked programs and rights are read once here; the callback runs UQuery, which refills
    // Spr2 with the rows as the open transaction sees them, and then drops the busy cursor.
    const core::BatchResult result = core::GrantRights(m_session, m_sawon, tickedPrograms(Spr1), tickedRights(), [&] {
        // Refilled inside the transaction, so the grid shows what is
        // written.
        UQuery();
        busy.release();
    });
    busy.release();
    showBatchResult(result);
}

// Unlike ProcGrant, this does not require a ticked right, so Change with all five boxes unticked
// passes the ticked right rows to ChangeRights with an all-N Rights set.
void frmPgmGrant::ProcChange()
{
    if (trimBlanks(listText(comSawon)).isEmpty()) {
        inputMessage(u8(kChooseUserForAction));
        focusTo(comSawon);
        return;
    }
    if (!userCodeTyped())
        return;
    m_sawon = leftChars(listText(comSawon), kCodeLength);
    // The focus is not moved here; the rows must be ticked in the right grid.
    if (!anyTicked(Spr2)) {
        inputMessage(u8(kChooseRightRows));
        return;
    }
    if (!confirm(u8(kConfirmChange))) {
        focusTo(comSawon);
        return;
    }

    BusyCursor busy;
    const core::BatchResult result = core::ChangeRights(m_session, m_sawon, tickedPrograms(Spr2), tickedRights(), [&] {
        UQuery();
        busy.release();
    });
    busy.release();
    showBatchResult(result);
}

void frmPgmGrant::showBatchResult(const core::BatchResult& result)
{
    // When the roll-back itself failed the user must not be told that
    // nothing was stored.
    const QString failedRollBack = result.rollbackFailed ? QLatin1String("\n\n") + u8(kRollbackFailed)
                                                               + QLatin1Char('\n') + result.rollbackError
                                                         : QString();
    // Stored shows no message, since the callback has already refilled the right grid with the new
    // rights.
    switch (result.outcome) {
    case core::BatchResult::Outcome::Stored:
        break;
    case core::BatchResult::Outcome::NoProgram:
        inputMessage(u8(kNoProgram) + failedRollBack);
        break;
    case core::BatchResult::Outcome::Failed:
        runtimeError(result.error + failedRollBack);
        break;
    case core::BatchResult::Outcome::CommitFailed:
        runtimeError(result.error + failedRollBack);
        // The grid showed the rows that were not kept.
        UQuery();
        break;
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

// Factory for the screen list; the screen holds a reference to session for every core call, so the
// session must outlive it.
std::unique_ptr<ScreenFrame> createScreen_frmPgmGrant(core::Session& session)
{
    return std::make_unique<frmPgmGrant>(session);
}

} // namespace keldan
