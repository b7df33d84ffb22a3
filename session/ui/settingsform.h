#pragma once
#include "shell/ui/baseform.h"

#include <QString>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QComboBox;
class TSettings;
class TdmDB;

// The settings dialog: the database's global settings, the user's own settings and
// preferences, and one page per clinic, chosen from the bar on the left.
class TSettingsForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget *owner = nullptr);
    ~TSettingsForm() override;

    enum EntryKind { GlobalEntry, UserEntry, ClinicEntry };
    enum PageIndex { GlobalPage = 0, UserPage = 1, ClinicPage = 2 };

    // Windows of later parts the dialog opens; a button without one stays disabled.
    static void setSMSSetup(std::function<void()> open);
    static void setWorkingHours(std::function<void(qint64 clinicID)> open);

    // ---- What the user does, as operations ----
    // Chooses an entry of the bar; leaving a clinic saves it first. False (and the
    // entry shown stays) when the clinic could not be saved.
    bool ChooseEntry(int row);
    // Chooses the entry of that clinic.
    bool ChooseClinic(qint64 clinicID);
    // Saves the clinic shown when a control of its page changed. False when it was
    // refused (a balloon hint says why).
    bool SaveShownClinic();
    // The OK button's work without closing: false when refused.
    bool Apply();
    // Adds a clinic with five working days 09:00-17:00 and shows it. False when the
    // clinic shown could not be saved first or the name is empty.
    bool AddClinic(const QString &name);
    // The question "Add a new Clinic" asks before AddClinic.
    void AskAddClinic();
    // Ticks every optional message.
    void ResetMessages();

    void DataChanged(const TDataChangeList &changes) override;
    void accept() override;

    // ---- Parts, for the tests ----
    QListWidget *pageBar() const { return m_bar; }
    QStackedWidget *pages() const { return m_pages; }
    QLabel *addClinicLink() const { return m_addClinic; }
    qint64 shownClinicID() const { return m_shownClinic; }
    int entryRow(EntryKind kind, qint64 clinicID = 0) const;
    bool globalChanged() const { return m_globalChanged; }
    bool clinicChanged() const { return m_clinicChanged; }

    QLineEdit *edDBName = nullptr;
    QComboBox *cbDefaultPatStatus = nullptr;
    QLineEdit *edSessionNotes[4] = {};
    QSpinBox *seBackupReminder = nullptr;
    QLabel *lbLastBackup = nullptr;
    QLineEdit *edTaxName = nullptr;
    QDoubleSpinBox *seTaxPerc = nullptr;
    QCheckBox *cbAllowMultipleLogons = nullptr;
    QCheckBox *cbAllowEditClinicalNotes = nullptr;
    QPushButton *btSMSSetup = nullptr;
    QPushButton *btDefaultFont = nullptr;

    QLabel *lbUserHeader = nullptr;
    QComboBox *cbNameFormat = nullptr;
    QCheckBox *cbUseAgent = nullptr;
    QCheckBox *cbAgentSounds = nullptr;
    QCheckBox *cbAgentAnimate = nullptr;
    QCheckBox *cbSoundEffects = nullptr;
    QLabel *lnkChangeSounds = nullptr;
    QCheckBox *cbEditorsOnTaskbar = nullptr;
    QCheckBox *cbAutoCapitalise = nullptr;
    QCheckBox *cbCheckForUpdates = nullptr;
    QListWidget *clMessages = nullptr;
    QLabel *lnkResetMessages = nullptr;

    QLabel *lbClinicHeader = nullptr;
    QLineEdit *edClinicName = nullptr;
    QTextEdit *reClinicAddress = nullptr;
    QCheckBox *cbClinicHidden = nullptr;
    QComboBox *cbDefaultStaff = nullptr;
    QSpinBox *sePatCodeStart = nullptr;
    QSpinBox *seInvNumStart = nullptr;
    QSpinBox *seRefundNumStart = nullptr;
    QPushButton *btWorkingHours = nullptr;

    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

    // "ConfirmLogoff" is shown as "Confirm Logoff".
    static QString messageCaption(const QString &name);
    // The five name formats as the dialog offers them.
    static QStringList nameFormatTexts();

private:
    QWidget *buildGlobalPage();
    QWidget *buildUserPage();
    QWidget *buildClinicPage();
    void applyRights();
    void loadGlobal();
    void loadUser();
    void loadClinic(qint64 clinicID);
    void rebuildEntries();
    void fitPageBar();
    void entryChosen(int row);
    void showPageOf(QListWidgetItem *item);
    bool validClinicPage();
    void writeClinic();
    void saveGlobal();
    void saveUserPreferences();
    void chooseDefaultFont();
    void openSoundsFolder();
    void trackGlobal(QWidget *control);
    void trackClinic(QWidget *control);

    TdmDB &db() const;
    TSettings &settings() const;

    QListWidget *m_bar = nullptr;
    QLabel *m_addClinic = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_globalPage = nullptr;
    QWidget *m_clinicPage = nullptr;
    qint64 m_shownClinic = 0;
    // The shown clinic's address as loaded (plain text), to tell whether it was changed.
    QString m_loadedAddress;
    int m_shownRow = -1;
    bool m_loading = false;
    bool m_globalChanged = false;
    bool m_clinicChanged = false;
    bool m_globalWritable = false;
    bool m_clinicsVisible = true;
    bool m_clinicsWritable = false;
};
