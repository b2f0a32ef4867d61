#include "launcher/frmkeldan.h"

#include "core/login.h"
#include "core/session.h"
#include "data/text.h"
#include "launcher/background.h"
#include "launcher/dispatcher.h"
#include "launcher/platform.h"
#include "launcher/refresh.h"
#include "launcher/winelaunch.h"
#include "widgets/captions.h"
#include "widgets/echo.h"
#include "widgets/fieldrules.h"
#include "widgets/fonts.h"
#include "widgets/labelbutton.h"
#include "widgets/popupaccess.h"
#include "widgets/prompter.h"
#include "widgets/units.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

namespace keldan {

namespace {

const char* const kSelectCompany = "회사(Company)를 선택(입력)해 주십시오! ";
const char* const kChooseCompany = "회사(Company)를 선택해 주십시오! ";
const char* const kWrongCompany = "회사(Company)를 정확히 선택(입력)해 주십시오! ";
const char* const kEnterUser = "사용자 아이디를 입력해 주십시오! ";
const char* const kWrongUserKey = "사용자 아이디를 정확히 입력해 주십시오! (회사,사용자 아이디 체크)";
const char* const kWrongUserImage = "사용자 아이디를 정확히 입력해 주십시오! (회사,사용자 아이디 체크) ";
const char* const kWrongUser = "사용자 아이디를 정확히 입력해 주십시오! ";
const char* const kEnterPassword = "비밀번호(Password)를 입력해 주십시오! ";
const char* const kWrongPassword = "비밀번호(Password)를 정확히 입력해 주십시오! ";
const char* const kChooseSystem = "시스템을 선택해 주십시오! ";
const char* const kWrongSystem = "시스템을 정확히 입력해 주십시오! ";

QString text(const QComboBox* box)
{
    return box->currentText();
}

// A checked field shows what the check returned: the database's form of
// the value, or what was typed, in capitals.
void showChecked(QWidget* field, const QString& value)
{
    if (auto* list = qobject_cast<QComboBox*>(field))
        list->setEditText(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(value);
}

void selectAll(QLineEdit* edit)
{
    edit->setCursorPosition(0);
    edit->setSelection(0, static_cast<int>(edit->text().size()));
}

// Bold drawn from the regular face: the two small bold labels are not worth
// loading a second Korean face at every start. Their fixed text is all in
// that face, so no other face is looked up for any of its characters.
QFont lightBold(QFont font)
{
    font.setStyleName(QStringLiteral("Regular"));
    font.setBold(true);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// A label's text colour; the labels have no background of their own and
// show the picture behind them.
void setTextColor(QLabel* label, QRgb color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(color));
    label->setPalette(palette);
}

QLabel* caption(QWidget* parent, const QString& text, int l, int t, int w, int h)
{
    auto* label = new QLabel(text, parent);
    label->setFont(uiFont(QStringLiteral("바탕체"), 12, true));
    setTextColor(label, 0xFF8000);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Right-aligned against its field: room to the left keeps the bold
    // caption whole where the substitute face runs wider.
    const int slack = 600;
    label->setGeometry(twipsRect(l - slack, t - 30, w + slack, h + 60));
    return label;
}

QLineEdit* editorOf(QWidget* field)
{
    if (auto* list = qobject_cast<QComboBox*>(field))
        return list->lineEdit();
    return qobject_cast<QLineEdit*>(field);
}

// Makes the current entry of an open menu current again, so that
// assistive technology is told which entry has the focus.
void tellCurrentEntryAgain(QMenu* menu)
{
    QAction* current = menu ? menu->activeAction() : nullptr;
    if (!current || !menu->isVisible())
        return;
    menu->setActiveAction(nullptr);
    menu->setActiveAction(current);
}

} // namespace

frmKELDAN::frmKELDAN(core::Session& session, QWidget* parent) : QMainWindow(parent), m_session(session)
{
    // The company and system lists take their codes from what is typed.
    keepTypedTextInEveryList();
    // The management menu and the lists' drop-downs are found while open.
    listOpenPopupsAmongWindows();
    setObjectName(QStringLiteral("frmKELDAN"));
    setWindowTitle(QStringLiteral(" User Management System"));
    buildPanel();
    setFieldRules();
    MDIForm_Load();
}

frmKELDAN::~frmKELDAN() = default;

void frmKELDAN::buildPanel()
{
    Picture1 = new BackgroundPicture(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // The fields' face (also the application's, see main()).
    Picture1->setFont(uiFont(QStringLiteral("돋움"), 9.75));
    Picture1->setFixedSize(twipsSize(9615, 8295));
    Picture1->setMouseTracking(true);
    Picture1->installEventFilter(this);
    setCentralWidget(Picture1);

    Picture2 = new QLabel(Picture1);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(twipsRect(570, 6600, 3750, 885));
    Picture2->setPixmap(decorationPicture(Picture2->size()));

    QLabel* companyCaption = caption(Picture1, QStringLiteral("Company"), 5025, 6300, 945, 240);
    QLabel* userCaption = caption(Picture1, QStringLiteral("User-ID"), 5025, 6720, 945, 240);
    QLabel* passwordCaption = caption(Picture1, QStringLiteral("Password"), 4890, 7110, 1080, 240);
    QLabel* systemCaption = caption(Picture1, QStringLiteral("System"), 5160, 7500, 810, 240);

    comCompany = new QComboBox(Picture1);
    comCompany->setObjectName(QStringLiteral("comCompany"));
    comCompany->setEditable(true);
    comCompany->setInsertPolicy(QComboBox::NoInsert);
    comCompany->setGeometry(twipsRect(6120, 6270, 3225, 315));

    txtUserID = new QLineEdit(Picture1);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    txtUserID->setMaxLength(5);
    txtUserID->setGeometry(twipsRect(6120, 6690, 1185, 285));

    txtPassword = new QLineEdit(Picture1);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(10);
    echoAsAsterisks(txtPassword);
    txtPassword->setGeometry(twipsRect(6120, 7080, 1185, 315));

    comSystem = new QComboBox(Picture1);
    comSystem->setObjectName(QStringLiteral("comSystem"));
    comSystem->setEditable(true);
    comSystem->setInsertPolicy(QComboBox::NoInsert);
    comSystem->setGeometry(twipsRect(6120, 7470, 3255, 315));

    nameByCaption(companyCaption, comCompany);
    nameByCaption(userCaption, txtUserID);
    nameByCaption(passwordCaption, txtPassword);
    nameByCaption(systemCaption, comSystem);
    // The menu keys in a field: see keyboardMenu().
    for (QWidget* field : {static_cast<QWidget*>(comCompany), static_cast<QWidget*>(txtUserID),
                           static_cast<QWidget*>(txtPassword), static_cast<QWidget*>(comSystem)}) {
        field->installEventFilter(this);
        if (QLineEdit* edit = editorOf(field); edit && edit != field)
            edit->installEventFilter(this);
    }

    ImgPw = new LabelButton(Picture1);
    ImgPw->setObjectName(QStringLiteral("ImgPw"));
    ImgPw->setGeometry(twipsRect(8130, 6630, 585, 585));
    ImgPw->setPixmap(passwordImage());
    ImgPw->setAlignment(Qt::AlignCenter);
    ImgPw->setMouseTracking(true);
    ImgPw->installEventFilter(this);
    ImgPw->setAccessibleName(QStringLiteral("비밀번호 변경"));
    connect(ImgPw, &LabelButton::activated, this, [this] { trapErrors([&] { ImgPw_MouseDown(); }); });

    Label6 = new QLabel(QStringLiteral("비밀번호 변경"), Picture1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(lightBold(uiFont(QStringLiteral("돋움"), 8.25)));
    setTextColor(Label6, 0x808080);
    Label6->setGeometry(twipsRect(7890, 7230, 1155, 165));
    Label6->setAlignment(Qt::AlignCenter);
    Label6->setBuddy(ImgPw);

    lblSysMng = new LabelButton(QStringLiteral("¶ 시스템 관리"), Picture1);
    lblSysMng->setObjectName(QStringLiteral("lblSysMng"));
    lblSysMng->setFont(lightBold(uiFont(QStringLiteral("돋움"), 8.25)));
    setTextColor(lblSysMng, 0xFF0000);
    lblSysMng->setGeometry(twipsRect(8070, 8010, 1155, 165));
    lblSysMng->setCursor(Qt::PointingHandCursor);
    lblSysMng->installEventFilter(this);
    lblSysMng->setAccessibleName(QStringLiteral("시스템 관리"));
    lblSysMng->hide();
    const auto openByKeyboard = [this] { trapErrors([&] { lblSysMng_Click(MenuAt::BelowCaption); }); };
    connect(lblSysMng, &LabelButton::activated, this, openByKeyboard);
    // The menu keys of the whole window; held by the caption, they work
    // only while it is shown, and otherwise leave the keys to the fields.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, lblSysMng, openByKeyboard, Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
    }

    nmuSysmng = new QMenu(QStringLiteral("시스템 관리(&S)"), this);
    nmuSysmng->setObjectName(QStringLiteral("nmuSysmng"));
    nmuSysmng->setAccessibleName(QStringLiteral("시스템 관리"));
    nmuSysmng->installEventFilter(this);
    nmuPgmMng = nmuSysmng->addAction(QStringLiteral("프로그램 관리"));
    nmuPgmMng->setObjectName(QStringLiteral("nmuPgmMng"));
    nmuPart1 = nmuSysmng->addSeparator();
    nmuPart1->setObjectName(QStringLiteral("nmuPart1"));
    nmuPwMng = nmuSysmng->addAction(QStringLiteral("사용자 관리"));
    nmuPwMng->setObjectName(QStringLiteral("nmuPwMng"));
    nmuPart2 = nmuSysmng->addSeparator();
    nmuPart2->setObjectName(QStringLiteral("nmuPart2"));
    nmuPgmGrant = nmuSysmng->addAction(QStringLiteral("프로그램 권한"));
    nmuPgmGrant->setObjectName(QStringLiteral("nmuPgmGrant"));
    connect(nmuPgmMng, &QAction::triggered, this, [this] { nmuPgmMng_Click(); });
    connect(nmuPwMng, &QAction::triggered, this, [this] { nmuPwMng_Click(); });
    connect(nmuPgmGrant, &QAction::triggered, this, [this] { nmuPgmGrant_Click(); });
    popupMenu = [this](QMenu* menu) { menu->exec(m_menuPosition); };
}

void frmKELDAN::setFieldRules()
{
    // The fields take Enter for the walk alone; no button of the window
    // waits for it.
    m_fields = new FieldRules(this, FieldRules::EnterKey::Consume);
    m_fields->setTabControls({comCompany, txtUserID, txtPassword, comSystem});
    for (QWidget* w : m_fields->tabControls())
        m_fields->watch(w);
    // Entering selects the text as each handler does it; leaving moves the
    // cursor to the start and capitalises the text boxes.
    m_fields->setFieldRule(
        comCompany, FieldRules::OnLeave::Keep, [this] { comCompany_GotFocus(); }, false);
    m_fields->setFieldRule(
        txtUserID, FieldRules::OnLeave::Upper, [this] { txtUserID_GotFocus(); }, false);
    m_fields->setFieldRule(
        txtPassword, FieldRules::OnLeave::Upper, [this] { txtPassword_GotFocus(); }, false);
    m_fields->setFieldRule(
        comSystem, FieldRules::OnLeave::Keep, [this] { comSystem_GotFocus(); }, false);
    // Codes, the ID and the password: English letters with the Korean input
    // method left on. Each check below refuses anything else it is given.
    m_fields->setLatinOnly({comCompany, txtUserID, txtPassword, comSystem});

    // Each field is checked with the current texts of the fields above it;
    // a value found replaces the field's text and the walk moves on, a
    // value not found shows in capitals, with its message.
    const auto checked = [this](QWidget* field, const core::CheckResult& result, const char* wrong,
                                const std::function<void()>& next) {
        showChecked(field, result.value);
        if (result.found) {
            next();
        } else {
            message(u8(wrong));
            focusTo(field);
        }
    };
    m_fields->setEnterWalk({
        {0,
         u8(kSelectCompany),
         [=, this] {
             checked(comCompany, core::CheckCompany(m_session, companyCode()), kWrongCompany,
                     [this] { focusTo(txtUserID); });
         },
         {}},
        {1,
         u8(kEnterUser),
         [=, this] {
             checked(txtUserID, core::CheckUser(m_session, companyCode(), userId()), kWrongUserKey,
                     [this] { focusTo(txtPassword); });
         },
         {}},
        {2,
         u8(kEnterPassword),
         [=, this] {
             checked(txtPassword,
                     core::CheckPassword(m_session, companyCode(), userId(), trimBlanks(txtPassword->text())),
                     kWrongPassword, [this] { focusTo(comSystem); });
         },
         {}},
        {3,
         u8(kChooseSystem),
         [=, this] {
             const core::SystemCheck system = core::CheckSystem(m_session, companyCode(), userId(),
                                                                selectedSystemCode());
             SysMag = system.sysMag;
             checked(comSystem, system, kWrongSystem, [this] { LaunchSystem(); });
         },
         {}},
    });
    // The fields' focus counts from the start: the window's first focus
    // enters the company field as it arrives.
    m_fields->startTracking();
}

void frmKELDAN::MDIForm_Load()
{
    // Outer height 8715 twips: the designed client area of 9615 x 8310
    // below the caption bar.
    setFixedSize(twipsSize(9615, 8310));
}

void frmKELDAN::MDIForm_Activate()
{
    setTabOrder(comCompany, txtUserID);
    setTabOrder(txtUserID, txtPassword);
    setTabOrder(txtPassword, comSystem);
    setTabOrder(comSystem, ImgPw);
    setTabOrder(ImgPw, lblSysMng);
    focusTo(comCompany);
}

void frmKELDAN::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        MDIForm_Activate();
    }
}

void frmKELDAN::message(const QString& text)
{
    m_fields->inputMessage(text);
}

void frmKELDAN::focusTo(QWidget* w)
{
    m_fields->focusTo(w);
}

QString frmKELDAN::companyCode() const
{
    return leftChars(text(comCompany), 1);
}

QString frmKELDAN::userId() const
{
    return trimBlanks(txtUserID->text());
}

bool frmKELDAN::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImgPw) {
        if (event->type() == QEvent::MouseMove)
            ImgPw_MouseMove();
        else if (event->type() == QEvent::MouseButtonPress)
            trapErrors([&] { ImgPw_MouseDown(); });
    } else if (watched == Picture1 && event->type() == QEvent::MouseMove) {
        Picture1_MouseMove();
    } else if (watched == lblSysMng && event->type() == QEvent::MouseButtonRelease) {
        trapErrors([&] { lblSysMng_Click(); });
    } else if (watched == nmuSysmng && event->type() == QEvent::Show && nmuSysmng->activeAction()) {
        // Made current again now that the menu stands on the screen, so
        // that assistive technology is told which entry has the focus.
        tellCurrentEntryAgain(nmuSysmng);
    } else if (watched != this && watched->isWidgetType()) {
        return keyboardMenu(static_cast<QWidget*>(watched), event);
    }
    return QMainWindow::eventFilter(watched, event);
}

// The Menu key and Shift+F10 in a login field do the same: the management
// menu while its caption is shown, the field's editing menu otherwise. The
// desktop turns the Menu key into a context-menu request before the key
// itself arrives, which the field would answer with its editing menu; the
// window's shortcuts hold both keys while the caption is shown. Other
// platforms send the key alone.
bool frmKELDAN::keyboardMenu(QWidget* field, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
            return false;
        if (lblSysMng->isVisible())
            trapErrors([&] { lblSysMng_Click(MenuAt::BelowCaption); });
        else
            editingMenu(field);
        return true;
    }
    if (event->type() != QEvent::KeyPress || lblSysMng->isVisible())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        if (!key->isAutoRepeat())
            editingMenu(field);
        return true;
    }
    return false;
}

// The field's own editing menu below its cursor, its first entry current so
// that it is announced, as in any menu opened from the keyboard.
void frmKELDAN::editingMenu(QWidget* field)
{
    QLineEdit* edit = editorOf(field);
    if (!edit)
        edit = editorOf(field->parentWidget());
    if (!edit)
        return;
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(edit->mapToGlobal(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft()));
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled()) {
            menu->setActiveAction(action);
            break;
        }
    }
}

// ---- company, user ID, password -------------------------------------------

void frmKELDAN::comCompany_GotFocus()
{
    const QString remembered = text(comCompany);
    const QStringList entries = core::CompanyList(m_session);

    comCompany->clear();
    comCompany->addItems(entries);
    comCompany->setCurrentIndex(-1);
    comCompany->setEditText(remembered);
    // An empty company table leaves nothing to select: the field stays empty.
    if (trimBlanks(remembered).isEmpty() && comCompany->count() > 0)
        comCompany->setCurrentIndex(0);
    selectAll(comCompany->lineEdit());
}

void frmKELDAN::comCompany_KeyPress()
{
    m_fields->enterWalk(comCompany);
}

void frmKELDAN::txtUserID_GotFocus()
{
    selectAll(txtUserID);
}

void frmKELDAN::txtUserID_KeyPress()
{
    m_fields->enterWalk(txtUserID);
}

void frmKELDAN::txtPassword_GotFocus()
{
    selectAll(txtPassword);
}

void frmKELDAN::txtPassword_KeyPress()
{
    m_fields->enterWalk(txtPassword);
}

// ---- password-change entry ------------------------------------------------

void frmKELDAN::ImgPw_MouseMove()
{
    setCursor(Qt::WhatsThisCursor);
}

void frmKELDAN::Picture1_MouseMove()
{
    unsetCursor();
}

void frmKELDAN::ImgPw_MouseDown()
{
    unsetCursor();
    if (!companyEntryOk())
        return;
    const QString compCd = m_session.management.compCd;
    if (userId().isEmpty()) {
        message(u8(kEnterUser));
        focusTo(txtUserID);
        return;
    }
    if (!core::CheckUser(m_session, compCd, userId()).found) {
        message(u8(kWrongUserImage));
        focusTo(txtUserID);
        return;
    }
    m_session.management.userID = userId();
    openScreen(QStringLiteral("Password"));
    focusTo(txtPassword);
}

// ---- system list ----------------------------------------------------------

void frmKELDAN::comSystem_GotFocus()
{
    CompCD = companyCode();
    LoginID = userId();

    const QString remembered = text(comSystem);
    const core::SystemList systems = core::SystemsOf(m_session, CompCD, LoginID);
    SysMag = systems.sysMag;
    lblSysMng->setVisible(core::isManager(SysMag));

    comSystem->clear();
    comSystem->addItems(systems.entries);
    comSystem->setCurrentIndex(-1);
    comSystem->setEditText(remembered);
    selectAll(comSystem->lineEdit());
}

// The code is the first five characters of the list text, where codes
// shorter than five stand right-aligned: without the blanks in front, such a
// code would never match its row.
QString frmKELDAN::selectedSystemCode() const
{
    return trimBlanks(leftChars(text(comSystem), 5));
}

void frmKELDAN::comSystem_KeyPress()
{
    m_fields->enterWalk(comSystem);
}

// ---- launch -----------------------------------------------------------------

bool frmKELDAN::recheckLogin()
{
    if (trimBlanks(text(comCompany)).isEmpty()) {
        message(u8(kChooseCompany));
        focusTo(comCompany);
        return false;
    }
    if (!core::CheckCompany(m_session, companyCode()).found) {
        message(u8(kWrongCompany));
        focusTo(comCompany);
        return false;
    }
    CompCD = companyCode();

    if (userId().isEmpty()) {
        message(u8(kEnterUser));
        focusTo(txtUserID);
        return false;
    }
    if (!core::CheckUser(m_session, CompCD, userId()).found) {
        message(u8(kWrongUser));
        focusTo(txtUserID);
        return false;
    }
    LoginID = userId();

    if (trimBlanks(txtPassword->text()).isEmpty()) {
        message(u8(kEnterPassword));
        focusTo(txtPassword);
        return false;
    }
    if (!core::CheckPassword(m_session, CompCD, LoginID, trimBlanks(txtPassword->text())).found) {
        message(u8(kWrongPassword));
        focusTo(txtPassword);
        return false;
    }

    return true;
}

void frmKELDAN::LaunchSystem()
{
    SelSysCode.clear();

    if (!recheckLogin())
        return;

    if (trimBlanks(text(comSystem)).isEmpty()) {
        message(u8(kChooseSystem));
        focusTo(comSystem);
        return;
    }
    const core::SystemCheck system = core::CheckSystem(m_session, CompCD, LoginID, selectedSystemCode());
    SysMag = system.sysMag;
    if (!system.found) {
        message(u8(kWrongSystem));
        focusTo(comSystem);
        return;
    }

    SelSysCode = selectedSystemCode();

    const std::optional<core::LoginContext> context = core::ReadLoginContext(m_session, CompCD, LoginID);
    if (!context) {
        message(QStringLiteral("사용자 정보가 없습니다! 확인 후 ..."));
        focusTo(txtUserID);
        return;
    }
    SysMag = context->SysMag;
    LoginName = context->LoginName;
    LoginDept = context->LoginDept;
    ConnDate = context->ConnDate;

    if (!SaveLoginInfo()) {
        message(QStringLiteral("레지스트리 등록실패!!! 전산실 연락바람"));
        return;
    }
    if (!RefreshModule(m_session, SelSysCode)) {
        message(QStringLiteral("최신 프로그램 다운로드 실패! 전산실 연락바람."));
        return;
    }

    const QList<core::HandOffValue> handOff =
        core::handOffValues(core::LoginContext{CompCD, LoginID, LoginName, LoginDept, SysMag, ConnDate}, SelSysCode,
                            m_session.settings);
    SelSysCode = m_session.moduleFolder + SelSysCode + QLatin1String(".exe");
    const ModuleStart started = StartModule(SelSysCode, handOff);
    if (started.pid != 0)
        EndProgram(0);
    // A Windows module's failures name their cause (Wine to install, the
    // prefix, the import) before the launch's own message.
    if (!started.error.isEmpty())
        showRuntimeError(started.error);
    message(started.failure == StartFailure::HandOff
                ? QStringLiteral("레지스트리 등록실패!!! 전산실 연락바람")
                : QStringLiteral("선택한 시스템을 실행하지 못했습니다! 전산실 연락바람."));
}

bool frmKELDAN::SaveLoginInfo()
{
    const core::LoginContext context{CompCD, LoginID, LoginName, LoginDept, SysMag, ConnDate};
    // A store that cannot be written shows its own text first.
    return trapErrors([&] { core::WriteLoginInfo(context, SelSysCode); });
}

// ---- management entry -----------------------------------------------------

void frmKELDAN::openScreen(const QString& name)
{
    OpenScreen(m_session, name);
    // Closing a screen makes the main window the active window again.
    MDIForm_Activate();
}

void frmKELDAN::lblSysMng_Click(MenuAt at)
{
    if (!recheckLogin())
        return;

    const std::optional<QString> flag = core::ManagerFlag(m_session, core::ManagerFlagRead::ManagementEntry, CompCD,
                                                          LoginID);
    if (!flag)
        return;
    SysMag = trimBlanks(*flag);
    if (!core::isManager(SysMag))
        return;
    if (at == MenuAt::BelowCaption) {
        m_menuPosition = lblSysMng->mapToGlobal(QPoint(0, lblSysMng->height()));
        // The first entry is the current one, so it is announced and Enter
        // opens it, as in a menu opened from a menu bar with the keyboard.
        nmuSysmng->setActiveAction(nmuPgmMng);
    } else {
        m_menuPosition = QCursor::pos();
        nmuSysmng->setActiveAction(nullptr);
    }
    popupMenu(nmuSysmng);
}

void frmKELDAN::nmuPgmMng_Click()
{
    trapErrors([&] { openScreen(QStringLiteral("PgmMng")); });
}

bool frmKELDAN::companyEntryOk()
{
    if (trimBlanks(text(comCompany)).isEmpty()) {
        message(u8(kChooseCompany));
        focusTo(comCompany);
        return false;
    }
    if (!core::CheckCompany(m_session, companyCode()).found) {
        message(u8(kWrongCompany));
        focusTo(comCompany);
        return false;
    }
    m_session.management.compCd = companyCode();
    return true;
}

void frmKELDAN::nmuPwMng_Click()
{
    trapErrors([&] {
        if (companyEntryOk())
            openScreen(QStringLiteral("PwMng"));
    });
}

void frmKELDAN::nmuPgmGrant_Click()
{
    trapErrors([&] {
        if (companyEntryOk())
            openScreen(QStringLiteral("PgmGrant"));
    });
}

} // namespace keldan
