/*
 * Builds the program registry screen and runs it. Enter on the System ID reads that system's names
 * and lists its programs in the grid. Enter on the program ID, or a click on a grid row, loads one
 * program into the boxes below. OK checks every box and writes both rows through
 * core::SaveRegistry. m_sysModule is the state these paths share: ProcQuery sets it from the list
 * before each fill, and ProcSave sets it again before the write.
 */
#include "manage/frmpgmmng.h"

#include "core/registry.h"
#include "data/text.h"
#include "widgets/captions.h"
#include "widgets/fonts.h"
#include "manage/grid.h"
#include "manage/screens.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace keldan {

namespace {

const char kCaption[] = " 프로그램 관리";
const char kEnterSysModule[] = "System ID를 입력해 주십시오!";
const char kEnterModuleKnm[] = "시스템 명칭(한글)을 입력해 주십시오!";
const char kEnterModuleEnm[] = "시스템 명칭(영문)을 입력해 주십시오!";
const char kEnterProgramId[] = "프로그램 ID를 입력해 주십시오!";
const char kEnterProgramNm[] = "프로그램 명을 입력해 주십시오!";
const char kLatinSysModule[] = "System ID는 영문,숫자로 입력해 주십시오!";
const char kLatinProgramId[] = "프로그램 ID는 영문,숫자로 입력해 주십시오!";
const char kConfirmSave[] = "자료를 저장 하시겠습니까 ?";
const char kInUse[] = "사용 중";
const char kNotInUse[] = "사용하지 않음";

constexpr int kTopTwips = 2000;
constexpr int kLeftTwips = 3000;
// System IDs are cut to this many characters both on Enter and on save, so a typed "ACCT01" is
// kept as "ACCT0".
constexpr int kSysModuleLength = 5;
// The grid's minimum height leaves room for this many rows below its header.
constexpr int kGridShownRows = 12;

// A read-only list: programs change through the boxes above it.
std::vector<Grid::Column> gridColumns()
{
    // The use column shows one of two captions instead of the raw flag, and core::isInUse decides
    // which one.
    const auto useText = [](const QVariant& flag) { return u8(core::isInUse(flag) ? kInUse : kNotInUse); };
    return {
        {"시스템", 11},
        {"프로그램 ID", 13},
        {"프로그램 명", 20},
        {"사용여부", 16, Grid::Align::Left, false, useText},
    };
}

QLabel* label(const char* text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(u8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, int maxLength, int shownChars)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(maxLength);
    // The width comes from the font's average character: room for shownChars characters plus a
    // 12-pixel margin, so the box does not stretch with the layout.
    box->setFixedWidth(QFontMetrics(box->font()).averageCharWidth() * shownChars + 12);
    return box;
}

QFrame* area(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

} // namespace

frmPgmMng::frmPgmMng(core::Session& session, QWidget* parent)
    : ScreenFrame(u8(kCaption), kTopTwips, kLeftTwips, parent), m_session(session)
{
    setObjectName(QStringLiteral("frmPgmMng"));
    setFont(uiFont(QStringLiteral("돋움"), 9));

    // System area.
    Frame1 = area(this, "Frame1");
    lblSysModule = label("System ID", Frame1, "lblSysModule");
    comSysModule = new QComboBox(Frame1);
    comSysModule->setObjectName(QStringLiteral("comSysModule"));
    comSysModule->setEditable(true);
    // Ten average characters wide plus a fixed 30 pixels, so five-character IDs show in full.
    comSysModule->setFixedWidth(QFontMetrics(comSysModule->font()).averageCharWidth() * 10 + 30);
    lblSysModuleHint = label("( 영문 5자 이내 가능 )", Frame1, "lblSysModuleHint");
    lblModule_knm = label("명칭(한글)", Frame1, "lblModule_knm");
    txtModule_knm = textBox(Frame1, "txtModule_knm", 20, 30);
    lblModule_enm = label("명칭(영문)", Frame1, "lblModule_enm");
    txtModule_enm = textBox(Frame1, "txtModule_enm", 40, 40);

    nameByCaption(lblSysModule, comSysModule);
    nameByCaption(lblModule_knm, txtModule_knm);
    nameByCaption(lblModule_enm, txtModule_enm);

    auto* systemLayout = new QGridLayout(Frame1);
    systemLayout->addWidget(lblSysModule, 0, 0);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(comSysModule);
    idRow->addWidget(lblSysModuleHint);
    idRow->addStretch();
    systemLayout->addLayout(idRow, 0, 1);
    systemLayout->addWidget(lblModule_knm, 1, 0);
    systemLayout->addWidget(txtModule_knm, 1, 1, Qt::AlignLeft);
    systemLayout->addWidget(lblModule_enm, 2, 0);
    systemLayout->addWidget(txtModule_enm, 2, 1, Qt::AlignLeft);
    systemLayout->setColumnStretch(1, 1);

    // Program area.
    Frame2 = area(this, "Frame2");
    lblProgram_id = label("프로그램 ID", Frame2, "lblProgram_id");
    txtProgram_id = textBox(Frame2, "txtProgram_id", 12, 16);
    lblProgram_nm = label("프로그램 명", Frame2, "lblProgram_nm");
    txtProgram_nm = textBox(Frame2, "txtProgram_nm", 20, 30);
    optY = new QRadioButton(u8(kInUse), Frame2);
    optY->setObjectName(QStringLiteral("optY"));
    optN = new QRadioButton(u8(kNotInUse), Frame2);
    optN->setObjectName(QStringLiteral("optN"));
    // A new program starts in use until a read says otherwise.
    optY->setChecked(true);

    nameByCaption(lblProgram_id, txtProgram_id);
    nameByCaption(lblProgram_nm, txtProgram_nm);

    auto* programLayout = new QGridLayout(Frame2);
    programLayout->addWidget(lblProgram_id, 0, 0);
    programLayout->addWidget(txtProgram_id, 0, 1, Qt::AlignLeft);
    programLayout->addWidget(lblProgram_nm, 1, 0);
    programLayout->addWidget(txtProgram_nm, 1, 1, Qt::AlignLeft);
    auto* options = new QHBoxLayout;
    options->addWidget(optY);
    options->addWidget(optN);
    options->addStretch();
    programLayout->addLayout(options, 2, 1);
    programLayout->setColumnStretch(1, 1);

    cmdOk = new QPushButton(u8("확인(&O)"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(u8("취소(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdExit = new QPushButton(u8("종료(&X)"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));

    // List area.
    Frame3 = area(this, "Frame3");
    Spr = new Grid(Frame3);
    Spr->setObjectName(QStringLiteral("Spr"));
    Spr->setAccessibleName(u8("프로그램 목록"));
    // The grid is hidden while it fills; its place in the layout stays.
    QSizePolicy policy = Spr->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    Spr->setSizePolicy(policy);
    Spr->setColumns(gridColumns(), 1);
    auto* listLayout = new QVBoxLayout(Frame3);
    listLayout->addWidget(Spr);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdExit);
    buttons->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(Frame2, 1);
    middle->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Frame1);
    outer->addLayout(middle);
    outer->addWidget(Frame3, 1);

    // The grid is set up here, before its header length is measured for the minimum size below.
    ProcSheetInit();
    // Room for the four columns, row numbers of four digits and a scroll bar.
    const int rowNumbers = QFontMetrics(Spr->verticalHeader()->font()).horizontalAdvance(QStringLiteral("00000"));
    const int scrollBar = Spr->verticalScrollBar()->sizeHint().width();
    Spr->setMinimumSize(Spr->horizontalHeader()->length() + rowNumbers + scrollBar + 2 * Spr->frameWidth() + 8,
                        Spr->horizontalHeader()->sizeHint().height()
                            + kGridShownRows * Spr->verticalHeader()->defaultSectionSize() + 2 * Spr->frameWidth());
    // The screen's size is frozen at what the layout asks for, once the grid's minimum is in
    // place.
    setFixedSize(sizeHint());

    setTabControls({comSysModule, txtModule_knm, txtModule_enm, txtProgram_id, txtProgram_nm, optY, optN, cmdOk,
                    cmdCancel, cmdExit});
    // Entries 0 to 6 follow the first seven controls of the Tab list. The two ID fields run their
    // look-ups, and the others only move the focus on.
    setEnterWalk({
        {0, u8(kEnterSysModule), [this] { comSysModule_Enter(); }, {}},
        {1, u8(kEnterModuleKnm), [this] { focusTo(txtModule_enm); }, {}},
        {2, u8(kEnterModuleEnm), [this] { focusTo(txtProgram_id); }, {}},
        {3, u8(kEnterProgramId), [this] { txtProgram_id_Enter(); }, {}},
        {4, u8(kEnterProgramNm), [this] { focusTo(optY); }, {}},
        {5, QString(), [this] { focusTo(optN); }, {}},
        {6, QString(), [this] { focusTo(cmdOk); }, {}},
    });
    // Leaving the list upper-cases its text. The third argument hands over comSysModule_GotFocus,
    // which refills the list from the registry.
    setFieldRule(comSysModule, OnLeave::Upper, [this] { comSysModule_GotFocus(); });
    setFieldRule(txtModule_knm, OnLeave::Keep);
    setFieldRule(txtModule_enm, OnLeave::Keep);
    // Program IDs are trimmed and upper-cased on leaving, while both names keep what was typed.
    setFieldRule(txtProgram_id, OnLeave::TrimUpper);
    setFieldRule(txtProgram_nm, OnLeave::Keep);
    // The IDs name the module's file and the program; the Korean names keep
    // the input method.
    setLatinOnly({comSysModule, txtModule_enm, txtProgram_id});

    onClick(cmdOk, [this] { cmdOk_Click(); });
    onClick(cmdCancel, [this] { cmdCancel_Click(); });
    onClick(cmdExit, [this] { closeScreen(); });
    connect(Spr, &Grid::cellClicked, this, [this](long col, long row) { Spr_Click(col, row); });
}

// ---- system ---------------------------------------------------------------

void frmPgmMng::comSysModule_GotFocus()
{
    // The typed text is kept first because clear() on an editable combo box also empties its edit
    // text, and addItems would then show the first ID.
    const QString typed = comSysModule->currentText();
    const QStringList ids = core::SystemIds(m_session);
    comSysModule->clear();
    comSysModule->addItems(ids);
    comSysModule->setEditText(typed);
}

void frmPgmMng::comSysModule_Enter()
{
    // The box is set to the cut text so that it shows the ID that will actually be used.
    const QString cut = leftChars(comSysModule->currentText(), kSysModuleLength);
    comSysModule->setEditText(cut);
    // Blanks in front of a longer text can leave nothing of the ID once it
    // is cut; an empty ID would name no system.
    if (trimBlanks(cut).isEmpty()) {
        inputMessage(u8(kEnterSysModule));
        focusTo(comSysModule);
        return;
    }
    if (!keyboardTextIn(comSysModule, trimBlanks(cut), kLatinSysModule))
        return;
    // The names are read before ProcQuery. ProcQuery resets m_sysModule and empties the program
    // boxes, but it leaves the name boxes alone.
    const std::optional<core::SystemNames> names = core::SysInfo(m_session, trimBlanks(cut));
    ProcQuery();
    // The focus lands before the names are filled in, so that a screen
    // reader announces the field under its own name; entering it selects
    // what it holds once filled.
    focusTo(txtModule_knm);
    ProcSysInfo(names);
    // A negative length selects the whole Korean name backwards, leaving the cursor at its start,
    // so typing replaces it.
    txtModule_knm->setSelection(int(txtModule_knm->text().size()), -int(txtModule_knm->text().size()));
}

void frmPgmMng::ProcSysInfo(const std::optional<core::SystemNames>& names)
{
    if (names) {
        txtModule_knm->setText(trimBlanks(names->korean));
        txtModule_enm->setText(trimBlanks(names->english));
    } else {
        txtModule_knm->clear();
        txtModule_enm->clear();
    }
}

// ---- program --------------------------------------------------------------

void frmPgmMng::txtProgram_id_Enter()
{
    // The ID is checked in trimmed form. When the check fails, keyboardTextIn has already shown
    // its message and moved the focus back, so nothing is read.
    if (!keyboardTextIn(txtProgram_id, trimBlanks(txtProgram_id->text()), kLatinProgramId))
        return;
    ProcPgmInfo(trimBlanks(txtProgram_id->text()));
    focusTo(txtProgram_nm);
}

void frmPgmMng::ProcPgmInfo(const QString& programId)
{
    if (const auto program = core::PgmInfo(m_session, programId)) {
        txtProgram_nm->setText(trimBlanks(program->name));
        if (program->inUse)
            optY->setChecked(true);
        else
            optN->setChecked(true);
    } else {
        txtProgram_nm->clear();
        optY->setChecked(true);
    }
}

void frmPgmMng::ProcClear()
{
    txtProgram_id->clear();
    txtProgram_nm->clear();
    optY->setChecked(true);
    optN->setChecked(false);
}

void frmPgmMng::cmdCancel_Click()
{
    // Only the program boxes are emptied; the system ID, its names and the list stay as they are.
    ProcClear();
    focusTo(txtProgram_id);
}

// ---- list -----------------------------------------------------------------

void frmPgmMng::ProcSheetInit()
{
    Spr->setUp();
}

void frmPgmMng::ProcQuery()
{
    // The busy cursor lasts until the function returns, also after a failure has been caught.
    BusyCursor busy;
    try {
        // The system ID is stored trimmed, so "  ACCT " lists the programs of "ACCT".
        m_sysModule = trimBlanks(comSysModule->currentText());
        ProcClear();
        // The list comes back with what was read, never as a hidden grid.
        GridFill fill(Spr);
        // Any exception from core::OpenPrograms or from the fill reaches the catch below only
        // after fill has gone out of scope.
        fill.append(*core::OpenPrograms(m_session, m_sysModule));
    } catch (const std::exception& e) {
        runtimeError(e);
    }
}

void frmPgmMng::Spr_Click(long col, long row)
{
    Q_UNUSED(col);
    // The header row holds captions, not a program.
    if (Spr->activeRow() < 1 || row < 1)
        return;
    trapErrors([&] {
        // Row and column are set before text(), so that text() reads the clicked row's program ID,
        // which is column 2 in gridColumns' order.
        Spr->setActiveRow(row);
        Spr->setActiveCol(2);
        const QString programId = trimBlanks(Spr->text());
        txtProgram_id->setText(programId);
        // The name and use flag are read again from the registry rather than taken from the grid
        // row.
        ProcPgmInfo(programId);
        // The focus stays on the row; what it filled is told through it.
        if (Spr->hasFocus())
            Spr->tellInPassing(QStringLiteral("%1 %2, %3 %4, %5")
                                   .arg(lblProgram_id->text(), txtProgram_id->text(), lblProgram_nm->text(),
                                        txtProgram_nm->text(), (optY->isChecked() ? optY : optN)->text()));
    });
}

// ---- save -----------------------------------------------------------------

bool frmPgmMng::keyboardTextIn(QWidget* field, const QString& id, const char* message)
{
    if (isKeyboardText(id))
        return true;
    inputMessage(u8(message));
    focusTo(field);
    return false;
}

void frmPgmMng::cmdOk_Click()
{
    ProcSave();
}

void frmPgmMng::ProcSave()
{
    // The ID is cut to five characters as on Enter, so a longer ID typed without pressing Enter
    // still saves as its first five.
    const QString sysText = leftChars(comSysModule->currentText(), kSysModuleLength);
    if (trimBlanks(sysText).isEmpty()) {
        inputMessage(u8(kEnterSysModule));
        focusTo(comSysModule);
        return;
    }
    m_sysModule = trimBlanks(sysText);
    if (!keyboardTextIn(comSysModule, m_sysModule, kLatinSysModule))
        return;

    // The IDs are refused when they hold anything the keys cannot type.
    const struct {
        QLineEdit* box;
        const char* message;
        QString* value;
        const char* latin;
    } required[] = {
        {txtModule_knm, kEnterModuleKnm, &m_moduleKnm, nullptr},
        {txtModule_enm, kEnterModuleEnm, &m_moduleEnm, nullptr},
        {txtProgram_id, kEnterProgramId, &m_programId, kLatinProgramId},
        {txtProgram_nm, kEnterProgramNm, &m_programNm, nullptr},
    };
    for (const auto& field : required) {
        const QString text = trimBlanks(field.box->text());
        if (text.isEmpty()) {
            inputMessage(u8(field.message));
            focusTo(field.box);
            return;
        }
        if (field.latin && !keyboardTextIn(field.box, text, field.latin))
            return;
        *field.value = text;
    }
    // The use option is stored as the flag "Y" or "N".
    m_useYn = optY->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");

    // Declining keeps every box as typed and returns the focus to the program ID.
    if (!confirm(u8(kConfirmSave))) {
        focusTo(txtProgram_id);
        return;
    }

    BusyCursor busy;
    try {
        // One call writes the system row and the program row. On failure the message is shown, and
        // the boxes and the list stay as they were.
        core::SaveRegistry(m_session, {m_sysModule, m_moduleKnm, m_moduleEnm, m_programId, m_programNm, m_useYn});
    } catch (const std::exception& e) {
        runtimeError(e);
        return;
    }

    // The list shows the system as saved, also when more than its five
    // characters were typed without Enter.
    comSysModule->setEditText(m_sysModule);
    // The list is refilled, which also empties the program boxes ready for the next program.
    ProcQuery();
    focusTo(txtProgram_id);
}

frmPgmMng::~frmPgmMng() = default;

std::unique_ptr<ScreenFrame> createScreen_frmPgmMng(core::Session& session)
{
    // The screen is handed back as a ScreenFrame that the caller owns.
    return std::make_unique<frmPgmMng>(session);
}

} // namespace keldan
