#include "launcher/frmkeldan.h"

#include "core/session.h"
#include "data/quote.h"
#include "data/settings.h"
#include "data/text.h"
#include "launcher/background.h"
#include "launcher/dispatcher.h"
#include "launcher/globalum.h"
#include "launcher/platform.h"
#include "launcher/refresh.h"
#include "manage/screenframe.h"
#include "widgets/echo.h"
#include "widgets/fonts.h"
#include "widgets/prompter.h"
#include "widgets/units.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace keldan {

using db::sqlEscape;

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

} // namespace

QString systemDisplayText(const QString& code, const QString& name)
{
    return code.rightJustified(5, QLatin1Char(' ')) + QLatin1String("( ") + name + QLatin1String(") ");
}

frmKELDAN::frmKELDAN(core::Session& session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    // The company and system lists take their codes from what is typed.
    keepTypedTextInEveryList();
    setObjectName(QStringLiteral("frmKELDAN"));
    setWindowTitle(QStringLiteral(" User Management System"));
    buildPanel();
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

    caption(Picture1, QStringLiteral("Company"), 5025, 6300, 945, 240);
    caption(Picture1, QStringLiteral("User-ID"), 5025, 6720, 945, 240);
    caption(Picture1, QStringLiteral("Password"), 4890, 7110, 1080, 240);
    caption(Picture1, QStringLiteral("System"), 5160, 7500, 810, 240);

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

    ImgPw = new QLabel(Picture1);
    ImgPw->setObjectName(QStringLiteral("ImgPw"));
    ImgPw->setGeometry(twipsRect(8130, 6630, 585, 585));
    ImgPw->setPixmap(passwordImage());
    ImgPw->setAlignment(Qt::AlignCenter);
    ImgPw->setMouseTracking(true);
    ImgPw->installEventFilter(this);

    Label6 = new QLabel(QStringLiteral("비밀번호 변경"), Picture1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(lightBold(uiFont(QStringLiteral("돋움"), 8.25)));
    setTextColor(Label6, 0x808080);
    Label6->setGeometry(twipsRect(7890, 7230, 1155, 165));
    Label6->setAlignment(Qt::AlignCenter);

    lblSysMng = new QLabel(QStringLiteral("¶ 시스템 관리"), Picture1);
    lblSysMng->setObjectName(QStringLiteral("lblSysMng"));
    lblSysMng->setFont(lightBold(uiFont(QStringLiteral("돋움"), 8.25)));
    setTextColor(lblSysMng, 0xFF0000);
    lblSysMng->setGeometry(twipsRect(8070, 8010, 1155, 165));
    lblSysMng->setCursor(Qt::PointingHandCursor);
    lblSysMng->installEventFilter(this);
    lblSysMng->hide();

    nmuSysmng = new QMenu(QStringLiteral("시스템 관리(&S)"), this);
    nmuSysmng->setObjectName(QStringLiteral("nmuSysmng"));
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
    popupMenu = [](QMenu* menu) { menu->exec(QCursor::pos()); };

    for (QWidget* w : {static_cast<QWidget*>(comCompany), static_cast<QWidget*>(txtUserID),
                       static_cast<QWidget*>(txtPassword), static_cast<QWidget*>(comSystem)})
        w->installEventFilter(this);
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
    prompter().MsgBox(text, Prompter::Critical, windowTitle().left(80));
}

void frmKELDAN::focusTo(QWidget* w)
{
    w->setFocus(Qt::OtherFocusReason);
    // Right after a message box or a screen closes the window is not the
    // active one yet: the focus changes hands without a focus event and
    // shows up later as the window's activation, by then perhaps on the
    // field it started from. The program has moved it all the same, so the
    // fields are left and entered now, as when the user moves. (Before the
    // window's first activation no field stands entered, and the first
    // focus is entered as it arrives.)
    if (m_logicalFocus && w != m_logicalFocus && !w->hasFocus() && w->isVisible() && focusWidget() == w) {
        focusMovedTo(w);
        // The field holds the focus without having had it: its leaving
        // comes with the next move.
        m_lostPending = true;
    }
}

template <typename F> void frmKELDAN::guarded(F&& handler)
{
    try {
        handler();
    } catch (const db::DbError& e) {
        prompter().MsgBox(e.description());
    } catch (const ProgramEnded&) {
        throw;
    } catch (const std::exception& e) {
        prompter().MsgBox(QString::fromLocal8Bit(e.what()));
    }
}

// ---- focus and keys -------------------------------------------------------
//
// Got/lost focus mean the user (or the program) moving between fields: a
// message box or the list's own pop-up taking the focus for a moment is not
// a move, so focus changes caused by window activation and pop-ups only
// count when they end on another field than the one that had it.

bool frmKELDAN::isField(QObject* o) const
{
    return o == comCompany || o == txtUserID || o == txtPassword || o == comSystem;
}

void frmKELDAN::dispatchGotFocus(QWidget* w)
{
    guarded([&] {
        if (w == comCompany)
            comCompany_GotFocus();
        else if (w == txtUserID)
            txtUserID_GotFocus();
        else if (w == txtPassword)
            txtPassword_GotFocus();
        else if (w == comSystem)
            comSystem_GotFocus();
    });
}

void frmKELDAN::dispatchLostFocus(QWidget* w)
{
    guarded([&] {
        if (w == comCompany)
            comCompany_LostFocus();
        else if (w == txtUserID)
            txtUserID_LostFocus();
        else if (w == txtPassword)
            txtPassword_LostFocus();
        else if (w == comSystem)
            comSystem_LostFocus();
    });
}

void frmKELDAN::focusMovedTo(QWidget* w)
{
    if (w == m_logicalFocus)
        return;
    QWidget* previous = m_logicalFocus;
    if (previous && m_lostPending)
        dispatchLostFocus(previous);
    m_logicalFocus = w;
    m_lostPending = false;
    dispatchGotFocus(w);
}

bool frmKELDAN::eventFilter(QObject* watched, QEvent* event)
{
    if (isField(watched)) {
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            focusMovedTo(w);
            break;
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
                m_lostPending = (w == m_logicalFocus);
            } else if (w == m_logicalFocus) {
                m_logicalFocus = nullptr;
                m_lostPending = false;
                dispatchLostFocus(w);
            }
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                guarded([&] {
                    if (w == comCompany)
                        comCompany_KeyPress();
                    else if (w == txtUserID)
                        txtUserID_KeyPress();
                    else if (w == txtPassword)
                        txtPassword_KeyPress();
                    else
                        comSystem_KeyPress();
                });
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QMainWindow::eventFilter(watched, event);
    }

    if (watched == ImgPw) {
        if (event->type() == QEvent::MouseMove)
            ImgPw_MouseMove();
        else if (event->type() == QEvent::MouseButtonPress)
            guarded([&] { ImgPw_MouseDown(); });
    } else if (watched == Picture1 && event->type() == QEvent::MouseMove) {
        Picture1_MouseMove();
    } else if (watched == lblSysMng && event->type() == QEvent::MouseButtonRelease) {
        guarded([&] { lblSysMng_Click(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- check functions ------------------------------------------------------

CheckResult frmKELDAN::CheckCompany(const QString& compCd)
{
    CheckResult result;
    result.value = compCd.toUpper();
    QString sql = QLatin1String("SELECT comp_cd + ' : ' + comp_nm FROM company") + QLatin1String(" WHERE comp_cd = '")
                  + sqlEscape(compCd) + QLatin1Char('\'');
    result.found = m_session.ReadFirstValue(sql, &result.value);
    return result;
}

CheckResult frmKELDAN::CheckUser(const QString& compCd, const QString& userId)
{
    CheckResult result;
    result.value = userId.toUpper();
    QString sql = QLatin1String("SELECT sawon FROM sysuser") + QLatin1String(" WHERE comp_cd = '") + sqlEscape(compCd)
                  + QLatin1String("' and sawon = '") + sqlEscape(userId) + QLatin1Char('\'');
    result.found = m_session.ReadFirstValue(sql, &result.value);
    return result;
}

CheckResult frmKELDAN::CheckPassword(const QString& compCd, const QString& userId, const QString& password)
{
    CheckResult result;
    result.value = password.toUpper();
    QString sql = QLatin1String("SELECT isnull(password,' ') FROM sysuser") + QLatin1String(" WHERE comp_cd = '")
                  + sqlEscape(compCd) + QLatin1String("' and sawon = '") + sqlEscape(userId)
                  + QLatin1String("' and password = '") + sqlEscape(password) + QLatin1Char('\'');
    result.found = m_session.ReadFirstValue(sql, &result.value);
    return result;
}

static QString managerFlagSql(const QString& compCd, const QString& userId)
{
    return QLatin1String("SELECT isnull(sysmng_yn,'N') FROM sysuser") + QLatin1String(" WHERE comp_cd = '")
           + sqlEscape(compCd) + QLatin1String("' and sawon = '") + sqlEscape(userId) + QLatin1Char('\'');
}

static const char* const kSystemsOfUser =
    "SELECT a.sysmodule, isnull(a.module_knm,' ') FROM sysinfo a, pgminfo b, pgmgrant c"
    " WHERE a.sysmodule = b.sysmodule and b.program_id = c.program_id"
    "      AND c.comp_cd = '";

CheckResult frmKELDAN::CheckSystem(const QString& compCd, const QString& userId, const QString& sysCode)
{
    CheckResult result;
    result.value = sysCode.toUpper();

    QString sql = managerFlagSql(compCd, userId);
    if (!m_session.ReadFirstValue(sql, &SysMag))
        SysMag = QStringLiteral("N");

    if (SysMag != QLatin1String("Y")) {
        sql = QLatin1String(kSystemsOfUser) + sqlEscape(compCd) + QLatin1String("' and c.sawon = '") + sqlEscape(userId)
              + QLatin1String("' and a.sysmodule = '") + sqlEscape(sysCode) + QLatin1String("' AND b.use_yn = 'Y'");
    } else {
        sql = QLatin1String("SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo WHERE sysmodule = '")
              + sqlEscape(sysCode) + QLatin1Char('\'');
    }
    std::unique_ptr<db::Recordset> rs;
    m_session.OpenRecordset(rs, sql);
    result.found = rs->RecordCount() > 0;
    if (result.found)
        result.value = systemDisplayText(rs->Fields(0).toString(), rs->Fields(1).toString());
    rs->Close();
    return result;
}

// ---- company, user ID, password -------------------------------------------

void frmKELDAN::comCompany_GotFocus()
{
    const QString remembered = text(comCompany);
    const QStringList entries =
        m_session.ReadColumn(QStringLiteral("SELECT comp_cd + ' : ' + comp_nm FROM company ORDER BY 1"));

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
    if (trimBlanks(text(comCompany)).isEmpty()) {
        message(u8(kSelectCompany));
        focusTo(comCompany);
        return;
    }
    const CheckResult checked = CheckCompany(leftChars(text(comCompany), 1));
    comCompany->setEditText(checked.value);
    if (checked.found) {
        focusTo(txtUserID);
    } else {
        message(u8(kWrongCompany));
        focusTo(comCompany);
    }
}

void frmKELDAN::comCompany_LostFocus()
{
    comCompany->lineEdit()->setCursorPosition(0);
}

void frmKELDAN::txtUserID_GotFocus()
{
    selectAll(txtUserID);
}

void frmKELDAN::txtUserID_KeyPress()
{
    if (trimBlanks(txtUserID->text()).isEmpty()) {
        message(u8(kEnterUser));
        focusTo(txtUserID);
        return;
    }
    const CheckResult checked = CheckUser(leftChars(text(comCompany), 1), trimBlanks(txtUserID->text()));
    txtUserID->setText(checked.value);
    if (checked.found) {
        focusTo(txtPassword);
    } else {
        message(u8(kWrongUserKey));
        focusTo(txtUserID);
    }
}

void frmKELDAN::txtUserID_LostFocus()
{
    txtUserID->setText(txtUserID->text().toUpper());
    txtUserID->setCursorPosition(0);
}

void frmKELDAN::txtPassword_GotFocus()
{
    selectAll(txtPassword);
}

void frmKELDAN::txtPassword_KeyPress()
{
    if (trimBlanks(txtPassword->text()).isEmpty()) {
        message(u8(kEnterPassword));
        focusTo(txtPassword);
        return;
    }
    const CheckResult checked = CheckPassword(leftChars(text(comCompany), 1), trimBlanks(txtUserID->text()),
                                              trimBlanks(txtPassword->text()));
    txtPassword->setText(checked.value);
    if (checked.found) {
        focusTo(comSystem);
    } else {
        message(u8(kWrongPassword));
        focusTo(txtPassword);
    }
}

void frmKELDAN::txtPassword_LostFocus()
{
    txtPassword->setText(txtPassword->text().toUpper());
    txtPassword->setCursorPosition(0);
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
    const QString userId = trimBlanks(txtUserID->text());
    if (userId.isEmpty()) {
        message(u8(kEnterUser));
        focusTo(txtUserID);
        return;
    }
    if (!CheckUser(compCd, userId).found) {
        message(u8(kWrongUserImage));
        focusTo(txtUserID);
        return;
    }
    m_session.management.userID = userId;
    openScreen(QStringLiteral("Password"));
    focusTo(txtPassword);
}

// ---- system list ----------------------------------------------------------

void frmKELDAN::comSystem_GotFocus()
{
    CompCD = leftChars(text(comCompany), 1);
    LoginID = trimBlanks(txtUserID->text());

    QString sql = managerFlagSql(CompCD, LoginID);
    if (!m_session.ReadFirstValue(sql, &SysMag))
        SysMag = QStringLiteral("N");

    const QString remembered = text(comSystem);
    if (SysMag != QLatin1String("Y")) {
        lblSysMng->hide();
        sql = QLatin1String(kSystemsOfUser) + sqlEscape(CompCD) + QLatin1String("' and c.sawon = '")
              + sqlEscape(LoginID) + QLatin1String("' AND b.use_yn = 'Y'")
              + QLatin1String("  GROUP BY a.sysmodule, isnull(a.module_knm,' ')");
    } else {
        lblSysMng->show();
        sql = QStringLiteral("SELECT sysmodule, isnull(module_knm,' ') FROM sysinfo ORDER BY 1");
    }
    std::unique_ptr<db::Recordset> rs;
    m_session.OpenRecordset(rs, sql);
    QStringList entries;
    while (!rs->Eof()) {
        entries << systemDisplayText(rs->Fields(0).toString(), rs->Fields(1).toString());
        rs->MoveNext();
    }
    rs->Close();

    comSystem->clear();
    comSystem->addItems(entries);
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
    if (trimBlanks(text(comSystem)).isEmpty()) {
        message(u8(kChooseSystem));
        focusTo(comSystem);
        return;
    }
    const CheckResult checked =
        CheckSystem(leftChars(text(comCompany), 1), trimBlanks(txtUserID->text()), selectedSystemCode());
    comSystem->setEditText(checked.value);
    if (!checked.found) {
        message(u8(kWrongSystem));
        focusTo(comSystem);
        return;
    }
    LaunchSystem();
}

void frmKELDAN::comSystem_LostFocus()
{
    comSystem->lineEdit()->setCursorPosition(0);
}

// ---- launch -----------------------------------------------------------------

bool frmKELDAN::recheckLogin()
{
    if (trimBlanks(text(comCompany)).isEmpty()) {
        message(u8(kChooseCompany));
        focusTo(comCompany);
        return false;
    }
    if (!CheckCompany(leftChars(text(comCompany), 1)).found) {
        message(u8(kWrongCompany));
        focusTo(comCompany);
        return false;
    }
    CompCD = leftChars(text(comCompany), 1);

    if (trimBlanks(txtUserID->text()).isEmpty()) {
        message(u8(kEnterUser));
        focusTo(txtUserID);
        return false;
    }
    if (!CheckUser(CompCD, trimBlanks(txtUserID->text())).found) {
        message(u8(kWrongUser));
        focusTo(txtUserID);
        return false;
    }
    LoginID = trimBlanks(txtUserID->text());

    if (trimBlanks(txtPassword->text()).isEmpty()) {
        message(u8(kEnterPassword));
        focusTo(txtPassword);
        return false;
    }
    if (!CheckPassword(CompCD, LoginID, trimBlanks(txtPassword->text())).found) {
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
    if (!CheckSystem(CompCD, LoginID, selectedSystemCode()).found) {
        message(u8(kWrongSystem));
        focusTo(comSystem);
        return;
    }

    SelSysCode = selectedSystemCode();

    QString sql = QLatin1String("SELECT isnull(a.sysmng_yn,'N')") + QLatin1String("  FROM sysuser a")
                  + QLatin1String(" WHERE a.comp_cd = '") + sqlEscape(CompCD) + QLatin1String("' and a.sawon = '")
                  + sqlEscape(LoginID) + QLatin1Char('\'');
    std::unique_ptr<db::Recordset> rs;
    m_session.OpenRecordset(rs, sql);
    if (!(rs->RecordCount() > 0)) {
        message(QStringLiteral("사용자 정보가 없습니다! 확인 후 ..."));
        focusTo(txtUserID);
        return;
    }
    SysMag = trimBlanks(rs->Fields(0).toString());

    sql = QLatin1String("SELECT isnull(rtrim(a.kornm),' '), isnull(rtrim(b.deptnms),' ')")
          + QLatin1String("  FROM human a, department b") + QLatin1String(" WHERE a.Comp_cd = b.Comp_cd And a.Deptcd = b.Deptcd")
          + QLatin1String("      AND a.comp_cd = '") + sqlEscape(CompCD) + QLatin1String("' and a.sawon = '")
          + sqlEscape(LoginID) + QLatin1Char('\'');
    m_session.OpenRecordset(rs, sql);
    if (rs->RecordCount() > 0) {
        LoginName = trimBlanks(rs->Fields(0).toString());
        LoginDept = trimBlanks(rs->Fields(1).toString());
    } else {
        LoginName = QStringLiteral("관리자");
        LoginDept = QStringLiteral(" ");
    }

    ConnDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    if (!SaveLoginInfo()) {
        message(QStringLiteral("레지스트리 등록실패!!! 전산실 연락바람"));
        return;
    }
    if (!RefreshModule(m_session, SelSysCode)) {
        message(QStringLiteral("최신 프로그램 다운로드 실패! 전산실 연락바람."));
        return;
    }

    SelSysCode = m_session.moduleFolder + SelSysCode + QLatin1String(".exe");
    QString startError;
    if (processStarter().start(SelSysCode, &startError) != 0)
        EndProgram(0);
    message(QStringLiteral("선택한 시스템을 실행하지 못했습니다! 전산실 연락바람."));
}

bool frmKELDAN::SaveLoginInfo()
{
    const QString login = QLatin1String(settings::kLogin);
    try {
        settings::SaveSetting(login, QStringLiteral("CompCD"), CompCD);
        settings::SaveSetting(login, QStringLiteral("ConnDate"), ConnDate);
        settings::SaveSetting(login, QStringLiteral("LoginDept"), LoginDept);
        settings::SaveSetting(login, QStringLiteral("LoginID"), LoginID);
        settings::SaveSetting(login, QStringLiteral("LoginName"), LoginName);
        settings::SaveSetting(login, QStringLiteral("SysMag"), SysMag);
        settings::SaveSetting(QLatin1String(settings::kDbInfo), QStringLiteral("ExePath"), SelSysCode);
    } catch (const settings::SettingsError& e) {
        prompter().MsgBox(e.description());
        return false;
    }
    return true;
}

// ---- management entry -----------------------------------------------------

void frmKELDAN::openScreen(const QString& name)
{
    OpenScreen(m_session, name);
    // Closing a screen makes the main window the active window again.
    MDIForm_Activate();
}

void frmKELDAN::lblSysMng_Click()
{
    if (!recheckLogin())
        return;

    QString sql = QLatin1String("SELECT isnull(sysmng_yn,'N')  FROM sysuser ") + QLatin1String(" WHERE comp_cd = '")
                  + sqlEscape(CompCD) + QLatin1String("' and sawon = '") + sqlEscape(LoginID) + QLatin1Char('\'');
    std::unique_ptr<db::Recordset> rs;
    m_session.OpenRecordset(rs, sql);
    if (rs->RecordCount() > 0) {
        SysMag = trimBlanks(rs->Fields(0).toString());
        if (SysMag == QLatin1String("Y"))
            popupMenu(nmuSysmng);
    }
}

void frmKELDAN::nmuPgmMng_Click()
{
    guarded([&] { openScreen(QStringLiteral("PgmMng")); });
}

bool frmKELDAN::companyEntryOk()
{
    if (trimBlanks(text(comCompany)).isEmpty()) {
        message(u8(kChooseCompany));
        focusTo(comCompany);
        return false;
    }
    if (!CheckCompany(leftChars(text(comCompany), 1)).found) {
        message(u8(kWrongCompany));
        focusTo(comCompany);
        return false;
    }
    m_session.management.compCd = leftChars(text(comCompany), 1);
    return true;
}

void frmKELDAN::nmuPwMng_Click()
{
    guarded([&] {
        if (companyEntryOk())
            openScreen(QStringLiteral("PwMng"));
    });
}

void frmKELDAN::nmuPgmGrant_Click()
{
    guarded([&] {
        if (companyEntryOk())
            openScreen(QStringLiteral("PgmGrant"));
    });
}

} // namespace keldan
