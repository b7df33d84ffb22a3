/*
 * Tests drive the settings dialog against a real schema built for each database the fixture runs
 * on. SetUp creates two staff and two clinics, gives each staff member hours at one clinic, logs
 * the first one on with preferences scoped to them, and records every message box as answered OK.
 * Each test opens the form through open() with a chosen set of access rows and edits its controls.
 * It then moves between pages with ChooseClinic or ChooseEntry, or commits with Apply, and checks
 * the Setting and Clinic rows, the cached settings and the balloon hints that report a refusal.
 * TearDown undoes the shared global state in reverse, so the next run starts clean.
 */
#include "support/dbfixture.h"

#include "support/shellfixture.h"

#include "base/messagenames.h"
#include "base/prefs.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "records/personname.h"
#include "records/personops.h"
#include "session/access.h"
#include "session/settings.h"
#include "session/ui/settingsform.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

namespace {

class SettingsFormTest : public DbFixture {
protected:
    // SetUp fills the global pointers the form reads: the database, the globals object, the
    // logged-on staff member and the preference scope.
    void SetUp() override
    {
        DbFixture::SetUp();
        // When the fixture skips this database, nothing below is set up, but TearDown still runs,
        // so it must cope with a half-built state.
        if (IsSkipped())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Oakfield Practice"));
        // The database pointer is set before TdmGlobals is built, and it is cleared only after
        // TearDown destroys that object.
        Globals::dmDB = &db();
        m_globals = std::make_unique<TdmGlobals>();
        staffID = addStaff(db(), QStringLiteral("Jo"), QStringLiteral("JO"));
        otherStaff = addStaff(db(), QStringLiteral("Sam"), QStringLiteral("SAM"));
        north = addClinic(db(), QStringLiteral("North"));
        south = addClinic(db(), QStringLiteral("South"));
        // Jo works only at North and Sam only at South, so North's default-staff list holds Jo
        // alone, as the first test expects.
        addHours(db(), north, staffID);
        addHours(db(), south, otherStaff);
        Globals::LoggedOn = true;
        Globals::StaffID = staffID;
        // Preferences and settings are both scoped to Jo; one test later switches the scope to Sam
        // to prove that Jo's preferences stay apart.
        Globals::Prefs->setUserScope(QString::number(staffID));
        Globals::Settings->Load(staffID);
        // Every message is appended to shown and answered OK, so no modal box can block a test.
        m_messages = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(mrOk);
        });
    }

    void TearDown() override
    {
        // The form goes first, while the globals it uses still exist; the name format is reset
        // because Apply changes it process-wide.
        m_form.reset();
        SetCurrentNameFormat(nfDefault);
        TBalloon::HideCurrent();
        m_messages.reset();
        // Prefs is checked before use; the scope goes back to all users so a later run does not
        // inherit Jo's.
        if (Globals::Prefs)
            Globals::Prefs->setUserScope(TPrefs::allUsersScope());
        Globals::LoggedOn = false;
        Globals::StaffID = -1;
        m_globals.reset();
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }

    // rights: Access rows of the user, as (resource, read-only).
    TSettingsForm &open(const QList<QPair<int, bool>> &rights = {{1, false}})
    {
        // The user's access rows are replaced, not added to, so a test may call open() several
        // times; each call also destroys the previous form when m_form is reassigned.
        db().ExecSQL(QStringLiteral("DELETE FROM Access WHERE Staff_ID=") + QString::number(staffID));
        for (const auto &r : rights)
            grantAccess(db(), staffID, r.first, r.second);
        // Rights are reloaded after the inserts and before the form is built, so the new form sees
        // exactly the rows just granted.
        Globals::Access->LoadRights(staffID);
        m_form = std::make_unique<TSettingsForm>();
        m_form->show();
        return *m_form;
    }

    QString setting(const QString &name, qint64 clinic = 0, qint64 staff = 0)
    {
        auto r = db().OpenQuery(QStringLiteral("SELECT Value FROM Setting WHERE Name='%1' AND Clinic_ID=%2 AND Staff_ID=%3")
                                    .arg(name)
                                    .arg(clinic)
                                    .arg(staff));
        return r->next() ? r->value(0).toString() : QStringLiteral("<none>");
    }

    bool clinicHidden(qint64 id)
    {
        auto r = db().OpenQuery(QStringLiteral("SELECT Deleted FROM Clinic WHERE ID=") + QString::number(id));
        // Gives false both when the clinic row is gone and when its Deleted flag is unset.
        return r->next() && r->value(0).toBool();
    }

    // Lists only the visible bar items, in order, so pages hidden by access rights drop out of the
    // comparison.
    QStringList entries()
    {
        QStringList list;
        for (int i = 0; i < m_form->pageBar()->count(); ++i)
            if (!m_form->pageBar()->item(i)->isHidden())
                list << m_form->pageBar()->item(i)->text();
        return list;
    }

    // The ASSERT returns from this helper only. The balloon is then hidden, so a later check
    // cannot match a stale one.
    void expectBalloon(QWidget *control, const QString &title, const QString &text)
    {
        TBalloon *b = TBalloon::current();
        ASSERT_NE(b, nullptr) << qPrintable(title);
        EXPECT_EQ(b->control(), control);
        EXPECT_EQ(b->title(), title);
        EXPECT_EQ(b->text(), text);
        TBalloon::HideCurrent();
    }

    std::unique_ptr<TdmGlobals> m_globals;
    std::unique_ptr<TSettingsForm> m_form;
    std::unique_ptr<ScopedMessageAnswerer> m_messages;
    QList<ShownMessage> shown;
    qint64 staffID = 0;
    qint64 otherStaff = 0;
    qint64 north = 0;
    qint64 south = 0;
};

// The default single row for resource 1 yields every entry: global, user and one per clinic.
TEST_P(SettingsFormTest, OpensOnTheGlobalPageWithEveryEntry)
{
    TSettingsForm &f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ambrovex 2005 Settings"));
    EXPECT_EQ(entries(), (QStringList{"Global Settings", "User Settings", "Settings for North", "Settings for South"}));
    EXPECT_EQ(f.pages()->currentIndex(), int(TSettingsForm::GlobalPage));
    EXPECT_EQ(f.edDBName->text(), QStringLiteral("Oakfield Practice"));
    EXPECT_EQ(f.lbLastBackup->text(), QStringLiteral("Database not yet backed up"));
    EXPECT_EQ(f.edSessionNotes[2]->text(), QStringLiteral("Assessment"));
    EXPECT_EQ(f.lbUserHeader->text(), QStringLiteral("User Settings for Jo"));
    EXPECT_TRUE(f.addClinicLink()->isVisibleTo(&f));
    EXPECT_TRUE(f.addClinicLink()->isEnabled());
    // The update check stays unticked and disabled for this user; the OK test below confirms it is
    // never written as true.
    EXPECT_FALSE(f.cbCheckForUpdates->isChecked());
    EXPECT_FALSE(f.cbCheckForUpdates->isEnabled());
    EXPECT_EQ(f.cbNameFormat->count(), 5);
    EXPECT_EQ(f.cbNameFormat->itemText(3), QStringLiteral("Informal: John"));

    // Optional messages: sorted, spaced, ticked while shown.
    ASSERT_EQ(f.clMessages->count(), MessageNames::all().size());
    QStringList captions;
    for (int i = 0; i < f.clMessages->count(); ++i)
        captions << f.clMessages->item(i)->text();
    QStringList sorted = captions;
    sorted.sort();
    EXPECT_EQ(captions, sorted);
    EXPECT_TRUE(captions.contains(QStringLiteral("Confirm Logoff")));
    EXPECT_EQ(f.clMessages->item(0)->checkState(), Qt::Checked);

    // The first clinic page: its values and the staff who work there.
    ASSERT_TRUE(f.ChooseClinic(north));
    EXPECT_EQ(f.pages()->currentIndex(), int(TSettingsForm::ClinicPage));
    EXPECT_EQ(f.lbClinicHeader->text(), QStringLiteral("Settings for North"));
    EXPECT_EQ(f.edClinicName->text(), QStringLiteral("North"));
    ASSERT_EQ(f.cbDefaultStaff->count(), 1);
    EXPECT_EQ(f.cbDefaultStaff->itemText(0), QStringLiteral("Jo - North"));

    // Every control has a name for assistive technology.
    int controls = 0;
    // Only interactive widgets are counted. Child editors inside line edits, spin boxes and combo
    // boxes are skipped as parts of their owner. The count floor catches a filter that matches
    // almost nothing.
    for (QWidget *w : f.findChildren<QWidget *>()) {
        if (!(qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)
              || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QListWidget *>(w))
            || qobject_cast<QLineEdit *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget())
            || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        ++controls;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << qPrintable(w->objectName());
    }
    EXPECT_GT(controls, 25);

    // Screenshots are taken only when the variable is set and isPg() is false; each grab follows a
    // page change.
    if (qEnvironmentVariableIsSet("AMBROVEX_SCREENSHOT_DIR") && !isPg()) {
        const QString dir = qEnvironmentVariable("AMBROVEX_SCREENSHOT_DIR");
        f.ChooseEntry(f.entryRow(TSettingsForm::GlobalEntry));
        f.grab().save(dir + QStringLiteral("/settings-global.png"));
        f.ChooseEntry(f.entryRow(TSettingsForm::UserEntry));
        f.grab().save(dir + QStringLiteral("/settings-user.png"));
        f.ChooseClinic(north);
        f.grab().save(dir + QStringLiteral("/settings-clinic.png"));
    }
}

// One OK touches every scope: global settings, a user setting, this computer's preferences for the
// user, and two clinics.
TEST_P(SettingsFormTest, OKWritesEachScopeWhereItBelongs)
{
    TSettingsForm &f = open();
    f.edTaxName->setText(QStringLiteral("VAT"));
    f.seTaxPerc->setValue(17.5);
    f.cbAllowMultipleLogons->setChecked(true);
    f.cbNameFormat->setCurrentIndex(2);
    f.cbSoundEffects->setChecked(false);
    f.cbAutoCapitalise->setChecked(false);
    for (int i = 0; i < f.clMessages->count(); ++i)
        if (f.clMessages->item(i)->text() == QLatin1String("Confirm Logoff"))
            f.clMessages->item(i)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(f.ChooseClinic(north));
    f.seInvNumStart->setValue(1000);
    // Switching clinics writes North before South is loaded, so North's row exists even before
    // Apply.
    ASSERT_TRUE(f.ChooseClinic(south)); // switching saves North
    EXPECT_EQ(setting(QStringLiteral("INVNUM_START"), north), QStringLiteral("1000"));
    f.seInvNumStart->setValue(5000);
    f.sePatCodeStart->setValue(77);
    ASSERT_TRUE(f.Apply());

    EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("VAT"));
    EXPECT_EQ(setting(QStringLiteral("DEFAULT_TAX_PERC")), QStringLiteral("17.5"));
    EXPECT_EQ(setting(QStringLiteral("ALLOW_MULTIPLE_LOGONS")), QStringLiteral("TRUE"));
    // The name format is stored against the user, with clinic 0, rather than globally.
    EXPECT_EQ(setting(QStringLiteral("NAME_FORMAT"), 0, staffID), QStringLiteral("2"));
    EXPECT_EQ(setting(QStringLiteral("INVNUM_START"), north), QStringLiteral("1000"));
    EXPECT_EQ(setting(QStringLiteral("INVNUM_START"), south), QStringLiteral("5000"));
    EXPECT_EQ(setting(QStringLiteral("PATCODE_START"), south), QStringLiteral("77"));
    EXPECT_EQ(Globals::Settings->GetInvNumStart(north), 1000);
    EXPECT_EQ(Globals::Settings->GetNameFormat(staffID), 2);
    EXPECT_EQ(CurrentNameFormat(), 2) << "names take the new format at once";

    // The preferences are this user's on this computer, not another's.
    TPrefs &p = *Globals::Prefs;
    EXPECT_TRUE(p.ReadBool(QStringLiteral("Sounds"), QStringLiteral("AllOff"), true, false));
    EXPECT_FALSE(p.ReadBool(QStringLiteral("Settings"), QStringLiteral("AutoCapitalise"), true, true));
    EXPECT_TRUE(p.IsHidden(MessageNames::ConfirmLogoff));
    // The disabled update box keeps its unticked state, so the stored preference stays false.
    EXPECT_FALSE(p.ReadBool(QStringLiteral("Settings"), QStringLiteral("CheckForUpdates"), false, true));
    // Under Sam's scope the same keys read their defaults, proving the writes went to Jo's scope
    // only; Jo's scope is then restored.
    p.setUserScope(QString::number(otherStaff));
    EXPECT_FALSE(p.ReadBool(QStringLiteral("Sounds"), QStringLiteral("AllOff"), true, false));
    EXPECT_TRUE(p.ReadBool(QStringLiteral("Settings"), QStringLiteral("AutoCapitalise"), true, true));
    EXPECT_FALSE(p.IsHidden(MessageNames::ConfirmLogoff));
    p.setUserScope(QString::number(staffID));

    // Reset Messages ticks them all again.
    TSettingsForm again;
    again.ResetMessages();
    for (int i = 0; i < again.clMessages->count(); ++i)
        EXPECT_EQ(again.clMessages->item(i)->checkState(), Qt::Checked);
}

TEST_P(SettingsFormTest, GlobalSettingsAreWrittenOnlyWithTheRightAndOnlyWhenChanged)
{
    // Unchanged: another user's newer value survives this OK.
    {
        // The tax name is changed behind the form after it loaded its values. Because the form's
        // field was not edited, Apply leaves the newer "GST" in place.
        TSettingsForm &f = open();
        Globals::Settings->SetTaxName(QStringLiteral("GST"));
        ASSERT_TRUE(f.Apply());
        EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("GST"));
    }
    // Read-only: shown but disabled, and never written.
    {
        // With resource 400 read-only, the global page is listed but disabled, and its edited tax
        // name is not written.
        TSettingsForm &f = open({{400, true}, {401, false}});
        EXPECT_EQ(entries().first(), QStringLiteral("Global Settings"));
        EXPECT_FALSE(f.edDBName->isEnabled());
        f.edTaxName->setText(QStringLiteral("Sales Tax"));
        ASSERT_TRUE(f.Apply());
        EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("GST"));
    }
    // None: no page; the dialog opens on the user's own page.
    {
        // Without resource 400 there is no global entry, ChooseEntry refuses it, and the dialog
        // falls back to the user page.
        TSettingsForm &f = open({{401, false}});
        EXPECT_EQ(entries().first(), QStringLiteral("User Settings"));
        EXPECT_EQ(f.pages()->currentIndex(), int(TSettingsForm::UserPage));
        EXPECT_FALSE(f.ChooseEntry(f.entryRow(TSettingsForm::GlobalEntry)));
        // Clearing the database name does not fail Apply, because the global page is neither
        // validated nor saved here.
        f.edDBName->clear(); // not the user's to save, so not checked either
        ASSERT_TRUE(f.Apply());
        EXPECT_EQ(setting(QStringLiteral("DBNAME")), QStringLiteral("Oakfield Practice"));
    }
}

TEST_P(SettingsFormTest, ClinicPagesFollowTheClinicRight)
{
    {
        // With resource 400 alone, no clinic entries appear, the add link is hidden and
        // ChooseClinic refuses.
        TSettingsForm &f = open({{400, false}});
        EXPECT_EQ(entries(), (QStringList{"Global Settings", "User Settings"}));
        EXPECT_FALSE(f.addClinicLink()->isVisibleTo(&f));
        EXPECT_FALSE(f.ChooseClinic(north));
    }
    {
        // With resource 401 read-only, clinic pages are listed and can be chosen, but adding and
        // editing are disabled.
        TSettingsForm &f = open({{400, false}, {401, true}});
        EXPECT_EQ(entries().size(), 4);
        EXPECT_FALSE(f.addClinicLink()->isEnabled());
        ASSERT_TRUE(f.ChooseClinic(north));
        EXPECT_FALSE(f.edClinicName->isEnabled());
    }
}

TEST_P(SettingsFormTest, RefusalsNameTheFieldAndSaveNothing)
{
    TSettingsForm &f = open();
    // An empty database name.
    f.edTaxName->setText(QStringLiteral("VAT"));
    f.edDBName->clear();
    // Validation runs before any write: the edited tax name is not stored when the database name
    // is refused.
    EXPECT_FALSE(f.Apply());
    expectBalloon(f.edDBName, QStringLiteral("Database Name Required"),
                  QStringLiteral("The database name cannot be left blank."));
    EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("<none>"));
    f.edDBName->setText(QStringLiteral("Oakfield"));

    // An empty clinic name stops a switch to another clinic.
    ASSERT_TRUE(f.ChooseClinic(north));
    f.edClinicName->clear();
    // The refused switch leaves North shown with its header, and the blank name stays in the
    // editor until it is fixed.
    EXPECT_FALSE(f.ChooseClinic(south));
    expectBalloon(f.edClinicName, QStringLiteral("Clinic Name Required"),
                  QStringLiteral("The clinic name cannot be left blank."));
    EXPECT_EQ(f.shownClinicID(), north);
    EXPECT_EQ(f.lbClinicHeader->text(), QStringLiteral("Settings for North"));
    f.edClinicName->setText(QStringLiteral("North Side"));

    // Hiding North is fine while South is visible; hiding South then as well is not,
    // whether by switching back or by OK.
    f.cbClinicHidden->setChecked(true);
    // Leaving North saves it as hidden under its new name, and the bar entry is renamed to match.
    ASSERT_TRUE(f.ChooseClinic(south));
    EXPECT_TRUE(clinicHidden(north));
    EXPECT_EQ(entries().at(2), QStringLiteral("Settings for North Side"));
    f.cbClinicHidden->setChecked(true);
    // Hiding South too would hide every clinic. Both the switch and OK refuse, South is not
    // written as hidden, and no global setting is stored.
    EXPECT_FALSE(f.ChooseClinic(north));
    const QString deleteText = QStringLiteral("You cannot delete all the clinics. Please make sure that at least one "
                                              "clinic is not deleted.");
    expectBalloon(f.cbClinicHidden, QStringLiteral("Unable to Delete Clinic"), deleteText);
    EXPECT_FALSE(f.Apply());
    expectBalloon(f.cbClinicHidden, QStringLiteral("Unable to Delete Clinic"), deleteText);
    EXPECT_FALSE(clinicHidden(south));
    EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("<none>"));

    // A clinic already hidden can be looked at and left without complaint.
    f.cbClinicHidden->setChecked(false);
    ASSERT_TRUE(f.ChooseClinic(north));
    EXPECT_TRUE(f.cbClinicHidden->isChecked());
    ASSERT_TRUE(f.ChooseClinic(south));
}

// Saving a clinic leaves an untouched address as stored; a changed one is written as
// plain text, the form every reader of an address gets.
TEST_P(SettingsFormTest, AClinicAddressIsWrittenOnlyWhenChangedAndAsPlainText)
{
    // North's address is stored as formatted HTML through a stream parameter, so the test can
    // check later whether the bytes were rewritten.
    const QByteArray formatted = "<!DOCTYPE HTML><html><head><style type=\"text/css\">p { margin: 0 }</style></head>"
                                 "<body>\n<p>1 High Street</p>\n<p>Oakfield &amp; Vale</p></body></html>";
    db().ExecSQLStreams(QStringLiteral("UPDATE Clinic SET Address=:Address WHERE ID=") + QString::number(north),
                        {{QStringLiteral("Address"), formatted}});
    // Reads the raw stored bytes, not the editor text, so any rewrite at all is visible.
    const auto stored = [this] {
        auto r = db().QueryToMemTable(QStringLiteral("SELECT Address FROM Clinic WHERE ID=") + QString::number(north));
        return r->value(0, 0).toByteArray();
    };
    TSettingsForm &f = open();
    ASSERT_TRUE(f.ChooseClinic(north));
    EXPECT_EQ(f.reClinicAddress->toPlainText(), QStringLiteral("1 High Street\nOakfield & Vale"));
    f.seInvNumStart->setValue(1234);
    // Leaving North with only the invoice number changed saves that number but keeps the HTML
    // bytes unchanged.
    ASSERT_TRUE(f.ChooseClinic(south));
    EXPECT_EQ(setting(QStringLiteral("INVNUM_START"), north), QStringLiteral("1234"));
    EXPECT_EQ(stored(), formatted) << "the address was not touched";

    ASSERT_TRUE(f.ChooseClinic(north));
    // Trailing spaces and blank lines are dropped and line breaks are stored as CRLF: "2 Low
    // Road\nOakfield  \n\n" becomes "2 Low Road\r\nOakfield".
    f.reClinicAddress->setPlainText(QStringLiteral("2 Low Road\nOakfield  \n\n"));
    ASSERT_TRUE(f.Apply());
    EXPECT_EQ(stored(), QByteArray("2 Low Road\r\nOakfield"));
    // Saved again unchanged, it stays.
    f.sePatCodeStart->setValue(55);
    ASSERT_TRUE(f.Apply());
    EXPECT_EQ(stored(), QByteArray("2 Low Road\r\nOakfield"));
}

// A long clinic name is shown whole in the bar, and the window still fits a 1024 x 768 screen.
TEST_P(SettingsFormTest, LongClinicNamesAreShownWholeAndTheWindowFitsTheScreen)
{
    // A third clinic with a long name stresses the width of the bar.
    addClinic(db(), QStringLiteral("Oakfield Physiotherapy and Sports Injury Clinic"));
    TSettingsForm &f = open();
    // The window must be shown before item rectangles and widget sizes are laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QListWidget *bar = f.pageBar();
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        const QListWidgetItem *item = bar->item(i);
        if (item->isHidden())
            continue;
        SCOPED_TRACE(item->text().toStdString());
        // Each visible entry's text must fit its item rectangle, and that rectangle must end
        // within the viewport, so nothing is clipped or scrolled.
        EXPECT_LE(metrics.horizontalAdvance(item->text()), bar->visualItemRect(item).width());
        EXPECT_LE(bar->visualItemRect(item).right(), bar->viewport()->width());
    }
    EXPECT_FALSE(bar->horizontalScrollBar()->isVisible());
    for (int page = 0; page < f.pages()->count(); ++page) {
        SCOPED_TRACE(page);
        // Every page, not just the current one, must fit the stacked widget at its minimum size.
        const QSize needed = f.pages()->widget(page)->minimumSizeHint();
        EXPECT_LE(needed.width(), f.pages()->width());
        EXPECT_LE(needed.height(), f.pages()->height());
    }
    // Room left for the window's frame and a panel of the desktop.
    EXPECT_LE(f.width(), 1000);
    EXPECT_LE(f.height(), 700);
}

// The whole OK runs as one unit. A failed clinic write throws, and nothing written before it in
// the same OK survives.
TEST_P(SettingsFormTest, ADatabaseErrorRollsBackTheWholeOK)
{
    TSettingsForm &f = open();
    f.edTaxName->setText(QStringLiteral("VAT"));
    ASSERT_TRUE(f.ChooseClinic(north));
    f.seInvNumStart->setValue(900);
    f.edClinicName->setText(QStringLiteral("North Side"));
    // The clinic's row cannot be written: the settings before it must go too.
    db().ExecSQL(QStringLiteral("DELETE FROM Clinic WHERE ID=") + QString::number(north));
    EXPECT_THROW(f.Apply(), EAmbrovexError);
    EXPECT_EQ(setting(QStringLiteral("TAX_NAME")), QStringLiteral("<none>"));
    EXPECT_EQ(setting(QStringLiteral("INVNUM_START"), north), QStringLiteral("<none>"));
    // The cached tax name also keeps its default, so the cache is not updated ahead of the commit.
    EXPECT_EQ(Globals::Settings->GetTaxName(), QStringLiteral("No Tax"));
    // The form still reports both pages as changed, so a later OK writes them again.
    EXPECT_TRUE(f.clinicChanged());
    EXPECT_TRUE(f.globalChanged());
}

TEST_P(SettingsFormTest, AddingAClinicGivesItWorkingHoursAndItsPage)
{
    TSettingsForm &f = open();
    ASSERT_TRUE(f.ChooseClinic(north));
    // AddClinic saves the shown clinic first, which is why North's refund number is stored by the
    // successful add below.
    f.seRefundNumStart->setValue(40);
    // A name of only spaces is refused.
    EXPECT_FALSE(f.AddClinic(QStringLiteral("  ")));
    ASSERT_TRUE(f.AddClinic(QStringLiteral("East")));
    EXPECT_EQ(setting(QStringLiteral("REFUNDNUM_START"), north), QStringLiteral("40"));
    const qint64 east = f.shownClinicID();
    EXPECT_NE(east, north);
    EXPECT_EQ(f.lbClinicHeader->text(), QStringLiteral("Settings for East"));
    EXPECT_EQ(f.pageBar()->currentItem()->text(), QStringLiteral("Settings for East"));
    // Clinic entries are sorted by name after the two fixed entries, so East comes before North.
    EXPECT_EQ(entries(), (QStringList{"Global Settings", "User Settings", "Settings for East", "Settings for North",
                                      "Settings for South"}));

    // The new clinic receives five default hours rows, one per DayOfWeek from 0 to 4, each 9:00 to
    // 17:00 with staff 0 and room 0.
    auto hours = db().QueryToMemTable(QStringLiteral("SELECT * FROM Hours WHERE Clinic_ID=") + QString::number(east)
                                      + QStringLiteral(" ORDER BY DayOfWeek"));
    ASSERT_EQ(hours->rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(hours->value(r, QStringLiteral("DayOfWeek")).toInt(), r);
        EXPECT_EQ(hours->value(r, QStringLiteral("Staff_ID")).toLongLong(), 0);
        EXPECT_EQ(hours->value(r, QStringLiteral("Room_ID")).toLongLong(), 0);
        EXPECT_EQ(hours->value(r, QStringLiteral("Start")).toTime(), QTime(9, 0));
        EXPECT_EQ(hours->value(r, QStringLiteral("Finish")).toTime(), QTime(17, 0));
    }
    EXPECT_FALSE(clinicHidden(east));

    // A clinic added elsewhere appears once the change is told.
    addClinic(db(), QStringLiteral("West"));
    TDataChangeList changes;
    changes.push_back(std::make_unique<TDataChange>(nullptr, tnClinic, ChangeKind::Inserted, -1));
    // The insert notice rebuilds the bar: West appears last in sorted order, and the current entry
    // stays on East.
    f.DataChanged(changes);
    EXPECT_EQ(entries().last(), QStringLiteral("Settings for West"));
    EXPECT_EQ(f.pageBar()->currentItem()->text(), QStringLiteral("Settings for East"));
}

INSTANTIATE_DB_TEST(SettingsFormTest);

// Captions put a space before each capital letter after the first, so "ConfirmLogoff" becomes
// "Confirm Logoff". A hyphen is kept as it stands, which gives "Confirm Invoice- Appointment
// Date". No database is needed.
TEST(SettingsFormText, MessageCaptions)
{
    EXPECT_EQ(TSettingsForm::messageCaption(QStringLiteral("ConfirmLogoff")), QStringLiteral("Confirm Logoff"));
    EXPECT_EQ(TSettingsForm::messageCaption(QStringLiteral("ConfirmInvoice-AppointmentDate")),
              QStringLiteral("Confirm Invoice- Appointment Date"));
}

} // namespace
