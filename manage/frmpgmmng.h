#pragma once
// The registry of systems and programs: a manager creates and changes a
// system (a module the launcher starts) together with one of its programs,
// and picks the programs of a system from the list to change their name or
// take them out of use.

#include "core/registry.h"
#include "manage/screenframe.h"

#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace keldan {

namespace core {
class Session;
}

class Grid;

class frmPgmMng : public ScreenFrame {
    Q_OBJECT
public:
    explicit frmPgmMng(core::Session& session, QWidget* parent = nullptr);
    ~frmPgmMng() override;

    // Fills the name boxes from the system's row, or empties them for a
    // system that is not registered yet.
    // Shows a system's names as read (both boxes empty for none).
    void ProcSysInfo(const std::optional<core::SystemNames>& names);
    // Fills the program name and use option from the program's row, whatever
    // system it belongs to; an unknown ID starts a new program in use.
    void ProcPgmInfo(const QString& programId);
    // Empties the program boxes and selects "in use".
    void ProcClear();
    void ProcSheetInit();
    // Lists the programs of the system in the System ID box; empties the
    // program boxes. Failures are shown and end the fill.
    void ProcQuery();
    // Writes the system row and the program row after the confirmation.
    void ProcSave();

    QFrame* Frame1;
    QLabel* lblSysModule;
    QComboBox* comSysModule;
    QLabel* lblSysModuleHint;
    QLabel* lblModule_knm;
    QLineEdit* txtModule_knm;
    QLabel* lblModule_enm;
    QLineEdit* txtModule_enm;

    QFrame* Frame2;
    QLabel* lblProgram_id;
    QLineEdit* txtProgram_id;
    QLabel* lblProgram_nm;
    QLineEdit* txtProgram_nm;
    QRadioButton* optY;
    QRadioButton* optN;

    QFrame* Frame3;
    Grid* Spr;

    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    QPushButton* cmdExit;

private:
    core::Session& m_session;
    void comSysModule_GotFocus();
    void comSysModule_Enter();
    void txtProgram_id_Enter();
    // False, with its message and the focus on `field`, when the ID holds
    // anything but what the keys type without an input method: it would
    // name the module's file and the program.
    bool keyboardTextIn(QWidget* field, const QString& id, const char* message);
    void Spr_Click(long col, long row);
    void cmdOk_Click();
    void cmdCancel_Click();

    // The values of the last save; the list fill also sets the system ID.
    QString m_sysModule;
    QString m_moduleKnm;
    QString m_moduleEnm;
    QString m_programId;
    QString m_programNm;
    QString m_useYn;
};

} // namespace keldan
