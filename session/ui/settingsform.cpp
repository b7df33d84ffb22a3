/*
 * Builds and runs the modal settings dialog: a page bar chooses among a global page, a user page
 * and one page shared by all clinics. Controls are filled from the settings, the preferences and
 * the clinic records with m_loading set, so that only later edits mark the global or clinic page
 * as changed. Choosing another clinic first saves the one shown. OK validates, then writes the
 * changed global values, the name format and the shown clinic in one transaction, and after that
 * the preferences. Access rights decide which entries are visible and which pages are editable,
 * and changes to the clinic table rebuild the bar.
 */
#include "session/ui/settingsform.h"
#include "shell/ui/guarded.h"

#include "base/appinfo.h"
#include "base/dateformats.h"
#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "data/lookuplists.h"
#include "data/memtable.h"
#include "data/tablenumbers.h"
#include "platform/paths.h"
#include "records/clinic.h"
#include "records/personops.h"
#include "records/recfields.h"
#include "session/access.h"
#include "session/settings.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/htmlframe.h"
#include "shell/ui/mainform.h"
#include "shell/ui/prefsui.h"
#include "shell/ui/sidepanel.h"
#include "shell/ui/vmagent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

// Shared by every dialog. The buttons' enabled state is read when a page is built, while a click
// reads the value current at that moment.
std::function<void()> g_smsSetup;
std::function<void(qint64)> g_workingHours;

// Item data roles on the page bar: the entry's kind, and for clinic entries the clinic's ID.
constexpr int KindRole = Qt::UserRole;
constexpr int ClinicRole = Qt::UserRole + 1;

// Case-insensitive name order; rebuildEntries skips rows whose ID is not positive.
const QString kClinicListSQL = QStringLiteral("SELECT * FROM Clinic ORDER BY Name NOCASE");

// The one place the dialog asks for a right, so the answer has a single source.
AccessRight featureRight(int feature)
{
    // Without the access global every feature has no right, which hides the global entry and all
    // the clinic entries.
    return Globals::Access ? Globals::Access->FeatureRight(feature) : AccessRight::None;
}

TPrefs &prefs()
{
    // Throws instead of dereferencing a missing preferences object.
    if (!Globals::Prefs)
        throw EAmbrovexError(QStringLiteral("TSettingsForm"), QStringLiteral("prefs"), QStringLiteral("no preferences"));
    return *Globals::Prefs;
}

QLabel *linkLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    // The text is escaped inside a link with a dummy target, because only linkActivated is used.
    // The accessible name is the trimmed plain text, e.g. " Reset Messages " becomes "Reset
    // Messages".
    auto *label = new QLabel(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    label->setObjectName(objectName);
    label->setAccessibleName(text.trimmed());
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

QLabel *description(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *header(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    QFont big = label->font();
    // Bold, at 1.3 times the label's default point size.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    label->setFont(big);
    return label;
}

// A form row whose label is the control's buddy and names it for screen readers.
void addLabelled(QFormLayout *form, QWidget *page, const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption, page);
    label->setBuddy(control);
    control->setAccessibleName(plainCaption(caption));
    form->addRow(label, control);
}

QSpinBox *numberBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(objectName);
    // Starting numbers accept any non-negative int.
    box->setRange(0, INT_MAX);
    return box;
}

} // namespace

void TSettingsForm::setSMSSetup(std::function<void()> open)
{
    // Stored for all dialogs; a dialog already built keeps the enabled state its button had when
    // its page was made.
    g_smsSetup = std::move(open);
}

void TSettingsForm::setWorkingHours(std::function<void(qint64)> open)
{
    g_workingHours = std::move(open);
}

QString TSettingsForm::messageCaption(const QString &name)
{
    QString out;
    // Puts a space before every upper-case letter except the first, e.g. "ConfirmDelete" becomes
    // "Confirm Delete". A run of capitals is split letter by letter, so "ABC" gives "A B C".
    for (int i = 0; i < name.size(); ++i) {
        if (i > 0 && name.at(i).isUpper())
            out += QLatin1Char(' ');
        out += name.at(i);
    }
    return out;
}

QStringList TSettingsForm::nameFormatTexts()
{
    // The list index is the stored name-format number, and loadUser clamps stored values to 0..4
    // to match these five texts.
    return {QStringLiteral("Default: Smith, John Mr"), QStringLiteral("Fullname: Mr John Smith"),
            QStringLiteral("Formal: Mr Smith"), QStringLiteral("Informal: John"),
            QStringLiteral("First/Last: John Smith")};
}

TdmDB &TSettingsForm::db() const
{
    // Throws instead of dereferencing a missing database module.
    if (!Globals::dmDB)
        throw EAmbrovexError(QStringLiteral("TSettingsForm"), QStringLiteral("db"), QStringLiteral("no database module"));
    return *Globals::dmDB;
}

TSettings &TSettingsForm::settings() const
{
    if (!Globals::Settings)
        throw EAmbrovexError(QStringLiteral("TSettingsForm"), QStringLiteral("settings"), QStringLiteral("no settings"));
    return *Globals::Settings;
}

TSettingsForm::TSettingsForm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TSettingsForm"));
    setWindowTitle(AppInfo::programTitle() + QStringLiteral(" Settings"));
    setModal(true);

    m_bar = new QListWidget(this);
    m_bar->setObjectName(QStringLiteral("lbPages"));
    m_bar->setAccessibleName(QStringLiteral("Settings Pages"));
    // As wide as its longest entry (clinic names can be long), within bounds; a name
    // wider than that wraps rather than being cut.
    m_bar->setFixedWidth(210);
    m_bar->setWordWrap(true);
    m_bar->setTextElideMode(Qt::ElideNone);
    m_bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_addClinic = linkLabel(QStringLiteral("Add a new Clinic"), QStringLiteral("lnkAddClinic"), this);
    m_addClinic->setToolTip(QStringLiteral("Add a new clinic to this database"));
    m_addClinic->setStatusTip(m_addClinic->toolTip());
    // Only reacts when applyRights has left the link enabled, which needs full clinic rights.
    connectGuarded(m_addClinic, &QLabel::linkActivated, this, [this] { AskAddClinic(); });
    auto *left = new QVBoxLayout;
    left->addWidget(m_bar, 1);
    left->addWidget(m_addClinic);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pcPages"));
    // Pages are added in global, user, clinic order, and ChooseEntry selects them by the
    // GlobalPage, UserPage and ClinicPage indexes.
    m_globalPage = buildGlobalPage();
    m_pages->addWidget(m_globalPage);
    m_pages->addWidget(buildUserPage());
    m_clinicPage = buildClinicPage();
    m_pages->addWidget(m_clinicPage);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAccessibleName(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(QStringLiteral("Cancel"));
    connectGuarded(btOK, &QPushButton::clicked, this, &TSettingsForm::accept);
    connectGuarded(btCancel, &QPushButton::clicked, this, &TSettingsForm::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *row = new QHBoxLayout;
    row->addLayout(left);
    row->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);

    // The bar always starts with the global entry and then the user entry. applyRights and
    // rebuildEntries treat item 0 as the global entry, and clinic entries follow.
    auto *global = new QListWidgetItem(QStringLiteral("Global Settings"), m_bar);
    global->setData(KindRole, GlobalEntry);
    auto *user = new QListWidgetItem(QStringLiteral("User Settings"), m_bar);
    user->setData(KindRole, UserEntry);

    // Rights are applied first because rebuildEntries lists clinics only when m_clinicsVisible is
    // set. The row-change signal is connected only after the first build, so filling the bar
    // chooses nothing.
    applyRights();
    loadGlobal();
    loadUser();
    rebuildEntries();
    connectGuarded(m_bar, &QListWidget::currentRowChanged, this, &TSettingsForm::entryChosen);

    // Opens on the user entry when a lack of rights hides the global one.
    ChooseEntry(entryRow(m_bar->item(0)->isHidden() ? UserEntry : GlobalEntry));
    if (m_pages->currentIndex() == GlobalPage)
        edDBName->setFocus();
    // The pages keep their room beside a bar widened for long clinic names.
    resize(760 + m_bar->width() - 210, 560);
}

TSettingsForm::~TSettingsForm()
{
    // Asks the database module to drop the hooks it holds for this dialog, such as those for the
    // lookup combo boxes.
    if (Globals::dmDB)
        Globals::dmDB->UnhookAll(this);
}

// ---------------------------------------------------------------- pages

namespace {

// Calls mark whenever the user (or the program) changes the control's value.
void onAnyChange(QObject *context, QWidget *control, const std::function<void()> &mark)
{
    // Controls of any other type are left untracked without notice.
    if (auto *e = qobject_cast<QLineEdit *>(control))
        connectGuarded(e, &QLineEdit::textChanged, context, mark);
    else if (auto *t = qobject_cast<QTextEdit *>(control))
        connectGuarded(t, &QTextEdit::textChanged, context, mark);
    else if (auto *s = qobject_cast<QSpinBox *>(control))
        connectGuarded(s, &QSpinBox::valueChanged, context, mark);
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(control))
        connectGuarded(d, &QDoubleSpinBox::valueChanged, context, mark);
    else if (auto *c = qobject_cast<QCheckBox *>(control))
        connectGuarded(c, &QCheckBox::toggled, context, mark);
    else if (auto *b = qobject_cast<QComboBox *>(control))
        connectGuarded(b, &QComboBox::currentIndexChanged, context, mark);
}

} // namespace

void TSettingsForm::trackGlobal(QWidget *control)
{
    // While m_loading is set, values filled in by the program do not count as changes.
    onAnyChange(this, control, [this] {
        if (!m_loading)
            m_globalChanged = true;
    });
}

void TSettingsForm::trackClinic(QWidget *control)
{
    onAnyChange(this, control, [this] {
        if (!m_loading)
            m_clinicChanged = true;
    });
}

QWidget *TSettingsForm::buildGlobalPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsGlobal"));
    auto *title = header(QStringLiteral("lbGlobalHeader"), page);
    title->setText(QStringLiteral("Global Settings"));

    const auto labelled = [page](QFormLayout *form, const QString &caption, QWidget *control) {
        addLabelled(form, page, caption, control);
    };

    auto *form = new QFormLayout;
    edDBName = new QLineEdit(page);
    edDBName->setObjectName(QStringLiteral("edDBName"));
    labelled(form, QStringLiteral("Database &Name"), edDBName);
    cbDefaultPatStatus = new QComboBox(page);
    cbDefaultPatStatus->setObjectName(QStringLiteral("cbDefaultPatStatus"));
    labelled(form, QStringLiteral("Default Patient &Status"), cbDefaultPatStatus);
    // Four note names, numbered 1 to 4 in captions, object names and TSettings calls.
    for (int i = 0; i < 4; ++i) {
        edSessionNotes[i] = new QLineEdit(page);
        edSessionNotes[i]->setObjectName(QStringLiteral("edSessionNotes%1").arg(i + 1));
        labelled(form, QStringLiteral("Session Note %1 Name").arg(i + 1), edSessionNotes[i]);
    }
    seBackupReminder = new QSpinBox(page);
    seBackupReminder->setObjectName(QStringLiteral("seBackupReminder"));
    // From 0 to 3650 days, about ten years.
    seBackupReminder->setRange(0, 3650);
    auto *reminderRow = new QWidget(page);
    auto *reminderLayout = new QHBoxLayout(reminderRow);
    reminderLayout->setContentsMargins(0, 0, 0, 0);
    reminderLayout->addWidget(seBackupReminder);
    reminderLayout->addWidget(new QLabel(QStringLiteral("day(s)"), reminderRow));
    lbLastBackup = new QLabel(reminderRow);
    lbLastBackup->setObjectName(QStringLiteral("lbLastBackup"));
    reminderLayout->addWidget(lbLastBackup, 1);
    auto *reminderLabel = new QLabel(QStringLiteral("&Backup Reminder"), page);
    reminderLabel->setBuddy(seBackupReminder);
    seBackupReminder->setAccessibleName(QStringLiteral("Backup Reminder"));
    form->addRow(reminderLabel, reminderRow);
    edTaxName = new QLineEdit(page);
    edTaxName->setObjectName(QStringLiteral("edTaxName"));
    labelled(form, QStringLiteral("&Tax Scheme Name"), edTaxName);
    seTaxPerc = new QDoubleSpinBox(page);
    seTaxPerc->setObjectName(QStringLiteral("seTaxPerc"));
    seTaxPerc->setRange(0, 100);
    seTaxPerc->setDecimals(4);
    labelled(form, QStringLiteral("Tax &Percent"), seTaxPerc);

    cbAllowMultipleLogons = new QCheckBox(QStringLiteral("Allow users to be logged on at &multiple workstations"), page);
    cbAllowMultipleLogons->setObjectName(QStringLiteral("cbAllowMultipleLogons"));
    cbAllowMultipleLogons->setAccessibleName(plainCaption(cbAllowMultipleLogons->text()));
    cbAllowEditClinicalNotes = new QCheckBox(QStringLiteral("Allow editing of clinical notes?"), page);
    cbAllowEditClinicalNotes->setObjectName(QStringLiteral("cbAllowEditClinicalNotes"));
    cbAllowEditClinicalNotes->setAccessibleName(cbAllowEditClinicalNotes->text());

    btSMSSetup = new QPushButton(QStringLiteral("IntelliSMS Setup"), page);
    btSMSSetup->setObjectName(QStringLiteral("btSMSSetup"));
    btSMSSetup->setAccessibleName(btSMSSetup->text());
    btSMSSetup->setEnabled(bool(g_smsSetup));
    connectGuarded(btSMSSetup, &QPushButton::clicked, this, [] {
        RunGuarded([] {
            if (g_smsSetup)
                g_smsSetup();
        });
    });
    btDefaultFont = new QPushButton(QStringLiteral("Default Font..."), page);
    btDefaultFont->setObjectName(QStringLiteral("btDefaultFont"));
    btDefaultFont->setAccessibleName(QStringLiteral("Default Font"));
    btDefaultFont->setToolTip(QStringLiteral("Set the default font for session notes"));
    btDefaultFont->setStatusTip(btDefaultFont->toolTip());
    connectGuarded(btDefaultFont, &QPushButton::clicked, this, [this] { chooseDefaultFont(); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btSMSSetup);
    buttonRow->addWidget(btDefaultFont);
    buttonRow->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(description(QStringLiteral("The global settings affect all users and all clinics."), page));
    layout->addLayout(form);
    layout->addWidget(cbAllowMultipleLogons);
    layout->addWidget(cbAllowEditClinicalNotes);
    layout->addLayout(buttonRow);
    layout->addStretch(1);

    // Only these controls mark the global page as changed. The SMS and font buttons act at once
    // and are not part of OK.
    for (QWidget *w : std::initializer_list<QWidget *>{edDBName, cbDefaultPatStatus, edSessionNotes[0],
                                                        edSessionNotes[1], edSessionNotes[2], edSessionNotes[3],
                                                        seBackupReminder, edTaxName, seTaxPerc, cbAllowMultipleLogons,
                                                        cbAllowEditClinicalNotes})
        trackGlobal(w);
    return page;
}

QWidget *TSettingsForm::buildUserPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsUser"));
    lbUserHeader = header(QStringLiteral("lbUserHeader"), page);

    cbNameFormat = new QComboBox(page);
    cbNameFormat->setObjectName(QStringLiteral("cbNameFormat"));
    // The combo's index is the stored name-format number.
    cbNameFormat->addItems(nameFormatTexts());
    cbNameFormat->setAccessibleName(QStringLiteral("Name Formatting"));
    auto *formatLabel = new QLabel(QStringLiteral("Name &Formatting"), page);
    formatLabel->setBuddy(cbNameFormat);

    const auto check = [page](const QString &caption, const QString &objectName) {
        auto *box = new QCheckBox(caption, page);
        box->setObjectName(objectName);
        box->setAccessibleName(plainCaption(caption));
        return box;
    };
    cbUseAgent = check(QStringLiteral("Use the Microsoft Agent (if installed)"), QStringLiteral("cbUseAgent"));
    cbAgentSounds = check(QStringLiteral("Enable the Agent's sound effects"), QStringLiteral("cbAgentSounds"));
    cbAgentAnimate = check(QStringLiteral("Animate movement around the screen"), QStringLiteral("cbAgentAnimate"));
    // The agent's sub-options are usable only while the agent is on; loadUser applies the same
    // rule after filling the boxes.
    connectGuarded(cbUseAgent, &QCheckBox::toggled, this, [this](bool on) {
        cbAgentSounds->setEnabled(on);
        cbAgentAnimate->setEnabled(on);
    });
    cbSoundEffects = check(QStringLiteral("Enable &sound effects"), QStringLiteral("cbSoundEffects"));
    // The desktop keeps its sound settings elsewhere; the program's own sounds are in this folder.
    lnkChangeSounds = linkLabel(QStringLiteral("Change the sound effects..."), QStringLiteral("lnkChangeSounds"), page);
    connectGuarded(lnkChangeSounds, &QLabel::linkActivated, this, [this] { openSoundsFolder(); });
    cbEditorsOnTaskbar = check(QStringLiteral("Show editors on &taskbar"), QStringLiteral("cbEditorsOnTaskbar"));
    cbAutoCapitalise = check(QStringLiteral("&Auto-Capitalise names && addresses"), QStringLiteral("cbAutoCapitalise"));
    cbCheckForUpdates = check(QStringLiteral("Check for &updates after logging on"), QStringLiteral("cbCheckForUpdates"));
    // Stays unchecked and disabled, but saveUserPreferences still writes its unchecked state.
    cbCheckForUpdates->setChecked(false);
    cbCheckForUpdates->setEnabled(false);

    clMessages = new QListWidget(page);
    clMessages->setObjectName(QStringLiteral("clMessages"));
    clMessages->setAccessibleName(QStringLiteral("Optional Messages"));
    auto *messagesLabel = new QLabel(QStringLiteral("Optional &messages (ticked ones are shown)"), page);
    messagesLabel->setBuddy(clMessages);
    lnkResetMessages = linkLabel(QStringLiteral(" Reset Messages "), QStringLiteral("lnkResetMessages"), page);
    connectGuarded(lnkResetMessages, &QLabel::linkActivated, this, [this] { ResetMessages(); });

    auto *soundRow = new QHBoxLayout;
    soundRow->addWidget(cbSoundEffects);
    soundRow->addWidget(lnkChangeSounds);
    soundRow->addStretch(1);
    auto *formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(cbNameFormat, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(lbUserHeader);
    layout->addWidget(description(QStringLiteral("The user settings only affect the current user."), page));
    layout->addLayout(formatRow);
    layout->addWidget(cbUseAgent);
    auto *agentOptions = new QVBoxLayout;
    agentOptions->setContentsMargins(20, 0, 0, 0);
    agentOptions->addWidget(cbAgentSounds);
    agentOptions->addWidget(cbAgentAnimate);
    layout->addLayout(agentOptions);
    layout->addLayout(soundRow);
    layout->addWidget(cbEditorsOnTaskbar);
    layout->addWidget(cbAutoCapitalise);
    layout->addWidget(cbCheckForUpdates);
    layout->addWidget(messagesLabel);
    layout->addWidget(clMessages, 1);
    layout->addWidget(lnkResetMessages, 0, Qt::AlignLeft);
    return page;
}

QWidget *TSettingsForm::buildClinicPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsClinic"));
    lbClinicHeader = header(QStringLiteral("lbClinicHeader"), page);

    const auto labelled = [page](QFormLayout *form, const QString &caption, QWidget *control) {
        addLabelled(form, page, caption, control);
    };
    auto *form = new QFormLayout;
    edClinicName = new QLineEdit(page);
    edClinicName->setObjectName(QStringLiteral("edClinicName"));
    labelled(form, QStringLiteral("Clinic &Name"), edClinicName);
    reClinicAddress = new QTextEdit(page);
    reClinicAddress->setObjectName(QStringLiteral("reClinicAddress"));
    reClinicAddress->setAcceptRichText(false);
    reClinicAddress->setMaximumHeight(110);
    labelled(form, QStringLiteral("&Address"), reClinicAddress);
    cbClinicHidden = new QCheckBox(QStringLiteral("This clinic is &hidden (i.e. no longer in use)"), page);
    cbClinicHidden->setObjectName(QStringLiteral("cbClinicHidden"));
    cbClinicHidden->setAccessibleName(plainCaption(cbClinicHidden->text()));
    // An empty label keeps the checkbox in line with the fields.
    form->addRow(QString(), cbClinicHidden);
    cbDefaultStaff = new QComboBox(page);
    cbDefaultStaff->setObjectName(QStringLiteral("cbDefaultStaff"));
    labelled(form, QStringLiteral("Default &Staff Member"), cbDefaultStaff);
    sePatCodeStart = numberBox(QStringLiteral("sePatCodeStart"), page);
    labelled(form, QStringLiteral("First &Patient Code"), sePatCodeStart);
    seInvNumStart = numberBox(QStringLiteral("seInvNumStart"), page);
    labelled(form, QStringLiteral("First &Invoice Number"), seInvNumStart);
    seRefundNumStart = numberBox(QStringLiteral("seRefundNumStart"), page);
    labelled(form, QStringLiteral("First &Refund Number"), seRefundNumStart);

    btWorkingHours = new QPushButton(QStringLiteral("Set the Working Hours for this Clinic"), page);
    btWorkingHours->setObjectName(QStringLiteral("btWorkingHours"));
    btWorkingHours->setAccessibleName(btWorkingHours->text());
    // Enabled only when a handler was set before this page was built; a click also needs a clinic
    // on show, i.e. a positive m_shownClinic.
    btWorkingHours->setEnabled(bool(g_workingHours));
    connectGuarded(btWorkingHours, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (g_workingHours && m_shownClinic > 0)
                g_workingHours(m_shownClinic);
        });
    });

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(lbClinicHeader);
    layout->addWidget(description(QStringLiteral("The clinic settings only affect the selected clinic."), page));
    layout->addLayout(form);
    layout->addWidget(btWorkingHours, 0, Qt::AlignLeft);
    layout->addStretch(1);

    for (QWidget *w : std::initializer_list<QWidget *>{edClinicName, reClinicAddress, cbClinicHidden, cbDefaultStaff,
                                                        sePatCodeStart, seInvNumStart, seRefundNumStart})
        trackClinic(w);
    return page;
}

void TSettingsForm::applyRights()
{
    // Global settings: none hides the page, read-only shows it without letting it change.
    const AccessRight global = featureRight(afGlobalSettings);
    // The global entry is hidden with no right; Apply uses m_globalWritable to skip validating and
    // saving global values that the user cannot change.
    m_bar->item(0)->setHidden(global == AccessRight::None);
    m_globalPage->setEnabled(global == AccessRight::Full);
    m_globalWritable = global == AccessRight::Full;

    // Clinic settings follow the same rule: a user without the right sees no clinic.
    const AccessRight clinic = featureRight(afClinicSettings);
    // No clinic right also keeps rebuildEntries from listing clinics. A read-only right shows the
    // clinics and the add link, but both are disabled.
    m_clinicsVisible = clinic != AccessRight::None;
    m_clinicsWritable = clinic == AccessRight::Full;
    m_addClinic->setVisible(m_clinicsVisible);
    m_addClinic->setEnabled(m_clinicsWritable);
    m_clinicPage->setEnabled(m_clinicsWritable);
}

void TSettingsForm::loadGlobal()
{
    // Filled with m_loading set, then marked unchanged, so opening the dialog counts as no edit.
    m_loading = true;
    TSettings &s = settings();
    edDBName->setText(s.GetDBName());
    // The combo is hooked to the patient status lookup before the stored ID is selected in it.
    Lookups::Hook(db(), cbDefaultPatStatus, LookupList::PatientStatus);
    db().SetHookID(cbDefaultPatStatus, s.GetDefaultPatStatus());
    for (int i = 0; i < 4; ++i)
        edSessionNotes[i]->setText(s.GetSessionNotes(i + 1));
    seBackupReminder->setValue(s.GetBackupReminder());
    const QDate last = s.GetLastBackup();
    // The date TSettings::neverBackedUp() returns stands for no backup so far.
    lbLastBackup->setText(last == TSettings::neverBackedUp()
                              ? QStringLiteral("Database not yet backed up")
                              : QStringLiteral("Last backup on ") + DateFormats::formatShortDate(last));
    edTaxName->setText(s.GetTaxName());
    seTaxPerc->setValue(s.GetDefaultTaxPerc());
    cbAllowMultipleLogons->setChecked(s.GetAllowMultipleLogons());
    cbAllowEditClinicalNotes->setChecked(s.GetAllowEditClinicalNotes());
    m_globalChanged = false;
    m_loading = false;
}

void TSettingsForm::loadUser()
{
    m_loading = true;
    const qint64 staff = Globals::StaffID;
    // A staff ID of 0 or less means nobody is logged on, so the header carries no name.
    lbUserHeader->setText(QStringLiteral("User Settings for ") + (staff > 0 ? db().StaffName(staff) : QString()));
    // Clamped to the five texts, e.g. a stored 7 shows as index 4.
    cbNameFormat->setCurrentIndex(qBound(0, settings().GetNameFormat(staff), 4));

    TPrefs &p = prefs();
    // The agent settings are stored negated: DontUseAgent and QuickMove are inverted into the Use
    // and Animate boxes, so a stored false for DontUseAgent ticks Use.
    cbUseAgent->setChecked(!p.ReadBool(QStringLiteral("TVmAgent"), QStringLiteral("DontUseAgent"), true, false));
    cbAgentSounds->setChecked(p.ReadBool(QStringLiteral("TVmAgent"), QStringLiteral("SoundEffects"), true, true));
    cbAgentAnimate->setChecked(!p.ReadBool(QStringLiteral("TVmAgent"), QStringLiteral("QuickMove"), true, true));
    cbAgentSounds->setEnabled(cbUseAgent->isChecked());
    cbAgentAnimate->setEnabled(cbUseAgent->isChecked());
    cbSoundEffects->setChecked(!p.ReadBool(QStringLiteral("Sounds"), QStringLiteral("AllOff"), true, false));
    cbEditorsOnTaskbar->setChecked(p.ReadBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskbar"), true, true));
    cbAutoCapitalise->setChecked(p.ReadBool(QStringLiteral("Settings"), QStringLiteral("AutoCapitalise"), true, true));

    clMessages->clear();
    // One checkable item per known message; ticked means shown, i.e. not hidden in the
    // preferences.
    for (const QString &name : MessageNames::all()) {
        auto *item = new QListWidgetItem(messageCaption(name), clMessages);
        // The message's name is kept in UserRole because the caption has spaces added and the list
        // is then sorted by caption.
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.IsHidden(name) ? Qt::Unchecked : Qt::Checked);
    }
    clMessages->sortItems();
    m_loading = false;
}

void TSettingsForm::rebuildEntries()
{
    // Signals are blocked so that removing and adding items does not call entryChosen. Clinic
    // entries are removed from the end backwards so the indexes still to be visited stay valid.
    const QSignalBlocker quiet(m_bar);
    for (int i = m_bar->count() - 1; i >= 0; --i)
        if (m_bar->item(i)->data(KindRole).toInt() == ClinicEntry)
            delete m_bar->takeItem(i);
    if (m_clinicsVisible) {
        auto clinics = db().QueryToMemTable(kClinicListSQL, QStringLiteral("Reading Clinics"));
        for (int r = 0; r < clinics->rowCount(); ++r) {
            const qint64 id = clinics->value(r, QStringLiteral("ID")).toLongLong();
            if (id <= 0)
                continue;
            auto *item = new QListWidgetItem(
                QStringLiteral("Settings for ") + clinics->value(r, QStringLiteral("Name")).toString(), m_bar);
            item->setData(KindRole, ClinicEntry);
            item->setData(ClinicRole, id);
        }
    }
    fitPageBar();
    // The entry shown stays chosen.
    int row = -1;
    // The entry for the page on show is found again by kind and clinic ID, since rows may shift. A
    // clinic that is no longer listed, or a hidden global entry, leaves row at -1 and the
    // selection alone.
    if (m_pages->currentIndex() == ClinicPage && m_shownClinic > 0)
        row = entryRow(ClinicEntry, m_shownClinic);
    else if (m_pages->currentIndex() == UserPage)
        row = entryRow(UserEntry);
    else if (!m_bar->item(0)->isHidden())
        row = entryRow(GlobalEntry);
    if (row >= 0) {
        m_bar->setCurrentRow(row);
        m_shownRow = row;
        // Refreshes the clinic header in case the reread list renamed the entry.
        if (m_pages->currentIndex() == ClinicPage)
            lbClinicHeader->setText(m_bar->item(row)->text());
    }
}

void TSettingsForm::fitPageBar()
{
    // The width is the widest entry text plus the chrome, kept within 210..380 pixels. For
    // example, a 300-pixel name with 40 pixels of chrome gives 340, while a 400-pixel name is held
    // at 380 and wraps.
    const QFontMetrics metrics(m_bar->font());
    int widest = 0;
    for (int i = 0; i < m_bar->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(m_bar->item(i)->text()));
    // The frame, the item's margins and room for a vertical scroll bar.
    const int chrome = 2 * m_bar->frameWidth() + 4 * m_bar->style()->pixelMetric(QStyle::PM_FocusFrameHMargin)
                       + m_bar->verticalScrollBar()->sizeHint().width() + 16;
    m_bar->setFixedWidth(qBound(210, widest + chrome, 380));
}

int TSettingsForm::entryRow(EntryKind kind, qint64 clinicID) const
{
    // Returns the first row of that kind, comparing clinicID only for clinic entries, or -1 when
    // no row matches.
    for (int i = 0; i < m_bar->count(); ++i) {
        const QListWidgetItem *item = m_bar->item(i);
        if (item->data(KindRole).toInt() == kind
            && (kind != ClinicEntry || item->data(ClinicRole).toLongLong() == clinicID))
            return i;
    }
    return -1;
}

void TSettingsForm::loadClinic(qint64 clinicID)
{
    // The record is loaded before m_loading is set, so an exception from Load leaves the controls
    // and m_shownClinic as they were.
    TClinic clinic(&db());
    clinic.Load(clinicID);
    m_loading = true;
    edClinicName->setText(clinic.Name());
    // The stored text is kept as loaded so that writeClinic can tell whether the user changed it;
    // the editor shows it with CR LF turned into LF.
    m_loadedAddress = clinic.AddressText();
    reClinicAddress->setPlainText(QString(m_loadedAddress).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    cbClinicHidden->setChecked(clinic.Deleted());
    // Offers only staff with a positive ID who belong to this clinic.
    Lookups::HookStaffList(db(), cbDefaultStaff, QStringLiteral("(ID>0) AND (Clinic_ID=%1)").arg(clinicID));
    TSettings &s = settings();
    db().SetHookID(cbDefaultStaff, s.GetDefaultStaffID(clinicID));
    sePatCodeStart->setValue(s.GetPatCodeStart(clinicID));
    seInvNumStart->setValue(s.GetInvNumStart(clinicID));
    seRefundNumStart->setValue(s.GetRefundNumStart(clinicID));
    // Set only once the page holds this clinic's values.
    m_shownClinic = clinicID;
    m_clinicChanged = false;
    m_loading = false;
}

// ---------------------------------------------------------------- choosing entries

void TSettingsForm::entryChosen(int row)
{
    // Reselecting the shown row and a cleared selection do nothing. When ChooseEntry does not
    // report success, e.g. because the shown clinic fails validation, the bar goes back to the
    // shown row with signals blocked, so this slot does not run again.
    if (row == m_shownRow || row < 0)
        return;
    bool chosen = false;
    RunGuarded([&] { chosen = ChooseEntry(row); });
    if (!chosen && m_shownRow >= 0) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setCurrentRow(m_shownRow);
    }
}

bool TSettingsForm::ChooseEntry(int row)
{
    QListWidgetItem *item = m_bar->item(row);
    // Hidden entries, such as the global one without rights, cannot be chosen.
    if (!item || item->isHidden())
        return false;
    const int kind = item->data(KindRole).toInt();
    if (kind == ClinicEntry) {
        const qint64 id = item->data(ClinicRole).toLongLong();
        // Choosing the clinic already on show neither saves it nor reloads it.
        if (id != m_shownClinic) {
            // The clinic shown is saved before another one takes its page.
            if (!SaveShownClinic())
                return false;
            loadClinic(id);
        }
        lbClinicHeader->setText(item->text());
    }
    m_pages->setCurrentIndex(kind == GlobalEntry ? GlobalPage : kind == UserEntry ? UserPage : ClinicPage);
    m_shownRow = row;
    // Blocked so that setting the row does not call entryChosen again.
    const QSignalBlocker quiet(m_bar);
    m_bar->setCurrentRow(row);
    return true;
}

bool TSettingsForm::ChooseClinic(qint64 clinicID)
{
    // False when the clinic has no entry, e.g. without clinic rights, or when ChooseEntry refuses.
    const int row = entryRow(ClinicEntry, clinicID);
    return row >= 0 && ChooseEntry(row);
}

// ---------------------------------------------------------------- saving

bool TSettingsForm::validClinicPage()
{
    // With no clinic on show there is nothing to check.
    if (m_shownClinic <= 0)
        return true;
    if (edClinicName->text().trimmed().isEmpty()) {
        BalloonHint(edClinicName, QStringLiteral("The clinic name cannot be left blank."),
                    QStringLiteral("Clinic Name Required"));
        return false;
    }
    // Checked on every save of a clinic, not only on OK: switching pages must not
    // be a way to hide them all.
    if (m_clinicChanged && cbClinicHidden->isChecked()) {
        // Counts the other clinics with a positive ID that are not deleted; a missing row counts
        // as zero. For example, with clinics 1 and 2 where 2 is already hidden, hiding 1 is
        // refused.
        auto r = db().OpenQuery(QStringLiteral("SELECT COUNT(*) FROM Clinic WHERE (ID>0) AND (Deleted<>TRUE) AND (ID<>")
                                + QString::number(m_shownClinic) + QLatin1Char(')'));
        if (!r->next() || r->value(0).toLongLong() == 0) {
            BalloonHint(cbClinicHidden,
                        QStringLiteral("You cannot delete all the clinics. Please make sure that at least one clinic "
                                       "is not deleted."),
                        QStringLiteral("Unable to Delete Clinic"));
            return false;
        }
    }
    return true;
}

void TSettingsForm::writeClinic()
{
    // The clinic's settings and its record are written in one transaction between BeginUpdate and
    // EndUpdate. On an exception EndUpdate still runs and the exception propagates to the caller.
    TWorkScope work(Globals::Work, QStringLiteral("Saving Clinic Settings"));
    // Converted from the editor's plain text before being compared with the loaded text.
    const QString address = ClinicAddressText(reClinicAddress->toPlainText().toUtf8());
    TSettings &s = settings();
    s.BeginUpdate();
    try {
        TDbTransaction transaction(db());
        const qint64 id = m_shownClinic;
        s.SetDefaultStaffID(id, db().GetHookID(cbDefaultStaff));
        s.SetPatCodeStart(id, sePatCodeStart->value());
        s.SetInvNumStart(id, seInvNumStart->value());
        s.SetRefundNumStart(id, seRefundNumStart->value());
        TClinic clinic(&db());
        clinic.Load(id);
        clinic.SetName(edClinicName->text().trimmed());
        // The address is written only when its text changed: an untouched one stays as stored.
        if (address != m_loadedAddress)
            clinic.SetAddressText(address);
        clinic.SetDeleted(cbClinicHidden->isChecked());
        clinic.Save();
        transaction.commit();
    } catch (...) {
        s.EndUpdate();
        throw;
    }
    s.EndUpdate();
    // Only a successful write makes this text the baseline for the next comparison.
    m_loadedAddress = address;
    // The entry follows a new name at once; the order follows when the list is next read.
    const int row = entryRow(ClinicEntry, m_shownClinic);
    if (row >= 0) {
        m_bar->item(row)->setText(QStringLiteral("Settings for ") + edClinicName->text().trimmed());
        fitPageBar();
        if (row == m_shownRow)
            lbClinicHeader->setText(m_bar->item(row)->text());
    }
}

bool TSettingsForm::SaveShownClinic()
{
    // Checks in this order: no clinic on show passes, an invalid page blocks the switch, and an
    // unchanged page skips the write.
    if (m_shownClinic <= 0)
        return true;
    if (!validClinicPage())
        return false;
    if (!m_clinicChanged)
        return true;
    writeClinic();
    m_clinicChanged = false;
    return true;
}

void TSettingsForm::saveGlobal()
{
    TSettings &s = settings();
    // Runs only inside Apply's transaction. The database name is saved trimmed, while the tax name
    // and the note names are kept as typed.
    s.SetDBName(edDBName->text().trimmed());
    s.SetDefaultPatStatus(db().GetHookID(cbDefaultPatStatus));
    for (int i = 0; i < 4; ++i)
        s.SetSessionNotes(i + 1, edSessionNotes[i]->text());
    s.SetBackupReminder(seBackupReminder->value());
    s.SetTaxName(edTaxName->text());
    s.SetDefaultTaxPerc(seTaxPerc->value());
    s.SetAllowMultipleLogons(cbAllowMultipleLogons->isChecked());
    s.SetAllowEditClinicalNotes(cbAllowEditClinicalNotes->isChecked());
}

void TSettingsForm::saveUserPreferences()
{
    // Stores the options in the same inverted form loadUser reads: sounds as AllOff, agent use as
    // DontUseAgent and animation as QuickMove.
    TPrefs &p = prefs();
    p.WriteBool(QStringLiteral("Sounds"), QStringLiteral("AllOff"), true, !cbSoundEffects->isChecked());
    p.WriteBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskbar"), true, cbEditorsOnTaskbar->isChecked());
    p.WriteBool(QStringLiteral("Settings"), QStringLiteral("AutoCapitalise"), true, cbAutoCapitalise->isChecked());
    p.WriteBool(QStringLiteral("Settings"), QStringLiteral("CheckForUpdates"), false, cbCheckForUpdates->isChecked());
    TVmAgent &agent = VmAgent();
    agent.SetDontUseAgent(!cbUseAgent->isChecked());
    agent.SetSoundEffects(cbAgentSounds->isChecked());
    agent.setQuickMove(!cbAgentAnimate->isChecked());
    agent.WritePrefs(p);
    for (int i = 0; i < clMessages->count(); ++i) {
        const QListWidgetItem *item = clMessages->item(i);
        // Unticked messages are stored as hidden.
        p.SetHidden(item->data(Qt::UserRole).toString(), item->checkState() != Qt::Checked);
    }
}

bool TSettingsForm::Apply()
{
    // Validation comes first and writes nothing when it fails; only a user who can change the
    // global page must give a database name.
    if (m_globalWritable && edDBName->text().trimmed().isEmpty()) {
        BalloonHint(edDBName, QStringLiteral("The database name cannot be left blank."),
                    QStringLiteral("Database Name Required"));
        return false;
    }
    if (!validClinicPage())
        return false;

    {
        // The settings, the name format and the shown clinic commit together or not at all; on an
        // exception EndUpdate still runs and the exception propagates.
        TWorkScope work(Globals::Work, QStringLiteral("Saving Settings"));
        TSettings &s = settings();
        s.BeginUpdate();
        try {
            TDbTransaction transaction(db());
            // Global values are written only by a user who may change them, and only
            // when changed, so that a stale copy never overwrites a newer one.
            if (m_globalWritable && m_globalChanged)
                saveGlobal();
            // The name format is written for a logged-on user whether the combo changed or not.
            if (Globals::StaffID > 0)
                s.SetNameFormat(Globals::StaffID, cbNameFormat->currentIndex());
            if (m_shownClinic > 0 && m_clinicChanged)
                writeClinic();
            transaction.commit();
        } catch (...) {
            s.EndUpdate();
            throw;
        }
        s.EndUpdate();
    }
    // Cleared only after the commit, so a failed save keeps the pages marked as changed.
    m_globalChanged = false;
    m_clinicChanged = false;
    // Names are shown in the new format from now on, not from the next logon.
    if (Globals::StaffID > 0)
        SetCurrentNameFormat(cbNameFormat->currentIndex());
    // Preferences cannot be rolled back, so they are written once the database has the rest.
    saveUserPreferences();
    return true;
}

void TSettingsForm::accept()
{
    bool done = false;
    // The dialog closes only when Apply reports success; a refusal keeps it open with the user's
    // edits.
    RunGuarded([&] { done = Apply(); });
    if (done)
        QDialog::accept();
}

bool TSettingsForm::AddClinic(const QString &name)
{
    // A blank or whitespace-only name adds nothing, and neither does a shown clinic that fails
    // validation.
    const QString clinicName = name.trimmed();
    if (clinicName.isEmpty())
        return false;
    if (!validClinicPage())
        return false;
    qint64 newID = -1;
    TSettings &s = settings();
    s.BeginUpdate();
    try {
        // The shown clinic's pending edits, the new clinic and its default hours go in a single
        // transaction.
        TDbTransaction transaction(db());
        if (m_shownClinic > 0 && m_clinicChanged)
            writeClinic();
        TClinic clinic(&db());
        clinic.SetName(clinicName);
        clinic.SetDeleted(false);
        newID = clinic.Save();
        // Monday to Friday, nine to five, for the clinic as a whole.
        for (int day = 0; day < 5; ++day) {
            TBaseRec hours(QStringLiteral("THours"), tnHours, schemaFieldDefs(QStringLiteral("Hours")), &db());
            hours.SetField(QStringLiteral("Clinic_ID"), newID);
            hours.SetField(QStringLiteral("Staff_ID"), qint64(0));
            hours.SetField(QStringLiteral("Room_ID"), qint64(0));
            hours.SetField(QStringLiteral("DayOfWeek"), day);
            hours.SetField(QStringLiteral("Start"), QTime(9, 0));
            hours.SetField(QStringLiteral("Finish"), QTime(17, 0));
            hours.Save();
        }
        transaction.commit();
    } catch (...) {
        s.EndUpdate();
        throw;
    }
    s.EndUpdate();
    // Pending edits were written above, so ChooseClinic only validates the old clinic before it
    // shows the new one.
    m_clinicChanged = false;
    rebuildEntries();
    return ChooseClinic(newID);
}

void TSettingsForm::AskAddClinic()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Create a New Clinic"),
                                               QStringLiteral("Enter a name for the new clinic"), QLineEdit::Normal,
                                               QString(), &ok);
    // Cancel adds nothing; a blank name is rejected inside AddClinic.
    if (!ok)
        return;
    RunGuarded([&] { AddClinic(name); });
}

void TSettingsForm::ResetMessages()
{
    // Ticks every message; nothing is stored until OK.
    for (int i = 0; i < clMessages->count(); ++i)
        clMessages->item(i)->setCheckState(Qt::Checked);
}

void TSettingsForm::DataChanged(const TDataChangeList &changes)
{
    // Any change to the clinic table rebuilds the clinic entries, keeping the entry on show
    // selected.
    if (ChangesTable(changes, {tnClinic}))
        rebuildEntries();
}

void TSettingsForm::chooseDefaultFont()
{
    TPrefs &p = prefs();
    // Falls back to the dialog's font when none is stored. The choice is written at once, without
    // waiting for OK, and only if the chooser exists and the user confirms.
    QFont font = ReadFont(p, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false, this->font());
    TdmGlobals *g = TdmGlobals::instance();
    if (g && g->ChooseFont(font))
        WriteFont(p, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false, font);
}

void TSettingsForm::openSoundsFolder()
{
    // Opens the program's sounds folder as a local file URL.
    THTMLFrame::OpenUrl(QUrl::fromLocalFile(paths().soundsDir));
}
