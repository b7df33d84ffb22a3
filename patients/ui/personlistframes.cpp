/*
 * Grid frames that list patients, contacts and staff, each built from a description with the
 * recycle bin turned on. The shared base deletes or restores people by setting or clearing their
 * deleted flag, and the patient frame adds a status submenu and an SMS/e-mail command to the popup
 * menu. Staff rows are flagged together with the Per row they point to, all inside one transaction
 * with a progress step per id. The status submenu is rebuilt from the PatStatus table each time it
 * opens, so changes to that list appear at once.
 */
#include "patients/ui/personlistframes.h"

#include "base/work.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "lists/gridsql.h"
#include "lists/ui/choicedialog.h"
#include "records/personops.h"
#include "session/viewtypes.h"
#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"
#include "shell/ui/sounds.h"

#include <QAction>
#include <QMenu>


namespace {

// The category list of patient statuses in the category editor.
constexpr int kPatientStatusCategory = 11;

// People's lists offer the recycle bin.
TGridBaseFrame::Description personList(const char *cls, const char *header, const char *word, int table, int view,
                                       const char *quick)
{
    TGridBaseFrame::Description d = TGridBaseFrame::Description::of(cls, header, word, table, view, quick);
    // The only change to what Description::of builds: every people list offers the recycle bin.
    d.recycleBin = true;
    return d;
}

} // namespace

QVector<GridFieldChoice> TGridPersonFrame::BuildFieldList()
{
    // Field choices are looked up by the concrete class name, so each subclass gets its own list.
    return GridFieldChoices(className());
}

void TGridPersonFrame::DeleteRecords(const QList<qint64> &ids, bool restore)
{
    const QString word = recordWord().toLower();
    // Staff grids hold Staff IDs, not Per IDs, so they take the branch that also flags the linked
    // person.
    const bool staff = description().tableNumber == tnStaff;
    TdmDB &db = database();
    {
        // The heading uses plurals like "Patients" and "Contacts" but "Staff" unchanged; the
        // progress total is the number of ids.
        TWorkScope work(Globals::Work, QStringLiteral("Deleting ") + (staff ? recordWord() : recordWord() + u's'), int(ids.size()));
        // One transaction spans every id, and it is committed only once, after the loop has
        // finished.
        TDbTransaction tx(db);
        for (qint64 id : ids) {
            if (staff) {
                // Per_ID is read first so the linked person is flagged along with the staff row; a
                // staff row with no match flags only Staff.
                auto per = db.QueryToMemTable(QStringLiteral("SELECT Per_ID FROM Staff WHERE ID=") + SQLInt(id));
                // Deleting passes true and restoring passes false, so the same call both sets and
                // clears the flag.
                SetDeleted(db, QStringLiteral("Staff"), !restore, id);
                if (per->rowCount() > 0)
                    SetDeleted(db, QStringLiteral("Per"), !restore, LargeIntValue(per->value(0, 0)));
            } else {
                SetDeleted(db, QStringLiteral("Per"), !restore, id);
            }
            if (Globals::Work)
                Globals::Work->Step();
        }
        tx.commit();
    }
    // Three contacts deleted gives "3 contact(s) successfully deleted." under the title "Selected
    // Contacts Deleted".
    const QString n = QString::number(ids.size());
    const QString plural = staff ? recordWord() : recordWord() + u's';
    if (restore) {
        ShowInfo(n + u' ' + word + QStringLiteral("(s) restored from the recycle bin."), QStringLiteral("Selected ") + plural + QStringLiteral(" UnDeleted"));
    } else {
        // The sound plays only on delete, not on restore.
        PlaySound(sndDeleted);
        ShowInfo(n + u' ' + word + QStringLiteral("(s) successfully deleted."), QStringLiteral("Selected ") + plural + QStringLiteral(" Deleted"));
    }
}

TGridPatientFrame::TGridPatientFrame(QWidget *parent)
    : TGridPersonFrame(personList("TGridPatientFrame", "Patients", "Patient", tnPer, vtPatients,
                              "Firstname,Lastname,Company,Code,DOB"),
                       parent)
{
    // Filled by fillStatusMenu each time it is about to show.
    m_statusMenu = new QMenu(QStringLiteral("Set Patient(s) Stat&us"), this);
    connectGuarded(m_statusMenu, &QMenu::aboutToShow, this, [this] { fillStatusMenu(); });
    popupMenu()->addMenu(m_statusMenu);
    QAction *sms = popupMenu()->addAction(QStringLiteral("SMS/Email Patient(s)"), this,
                                          [this] { RunGuarded([this] { SendToPatients(); }); });
    // The SMS command is enabled only while the controller has a sendSMS tool, checked each time
    // the menu opens.
    connectGuarded(popupMenu(), &QMenu::aboutToShow, this, [sms] {
        sms->setEnabled(Globals::Controller && bool(Globals::Controller->tools().sendSMS));
    });
    // The other patient commands come with documents, flags and custom forms.
    for (const char *caption : {"Documents", "Flag Patient(s)", "Flag Search", "Remove Flag(s)",
                                "Form && Custom Search"}) {
        // Menu texts keep "&&": a single "&" would become a mnemonic.
        QAction *a = popupMenu()->addAction(QString::fromLatin1(caption));
        // These entries are added disabled and get no handler here.
        a->setEnabled(false);
    }
}

void TGridPatientFrame::SendToPatients(int choice)
{
    // Answer 0 is all displayed patients, 1 only the selected ones; a negative answer ends the
    // command.
    if (choice < 0)
        choice = ChooseOption(QStringLiteral("SMS/Email Options"), QStringLiteral("Send SMS/Email to :-"),
                              QStringLiteral("All &Displayed Patients,Only &Selected Patients"), 260, 0, this);
    if (choice < 0)
        return;
    QList<qint64> ids;
    if (choice == 0) {
        // No table or no ID column yields no ids, which ends in the error below.
        const int c = table() ? table()->fieldIndex(QStringLiteral("ID")) : -1;
        for (int r = 0; c >= 0 && r < table()->rowCount(); ++r) {
            const qint64 id = LargeIntValue(table()->value(r, c));
            // Ids of 0 or below and repeats are skipped, so each patient is sent to once.
            if (id > 0 && !ids.contains(id))
                ids << id;
        }
    } else {
        // Any choice other than 0 takes the selected rows.
        ids = selectedIDs();
    }
    if (ids.isEmpty()) {
        ShowError(QStringLiteral("There are no patients selected."), QStringLiteral("Unable to Send SMS/Email"));
        return;
    }
    if (Globals::Controller)
        Globals::Controller->SendSMS(ids);
}

void TGridPatientFrame::fillStatusMenu()
{
    m_statusMenu->clear();
    // Only statuses with ID above 0, sorted by name without regard to case.
    auto t = database().QueryToMemTable(QStringLiteral("SELECT ID, Name FROM PatStatus WHERE ID>0 ORDER BY Name NOCASE"));
    for (int r = 0; r < t->rowCount(); ++r) {
        const qint64 id = LargeIntValue(t->value(r, 0));
        // Each entry captures its own status id; clear() at the next opening drops the old
        // entries.
        m_statusMenu->addAction(t->value(r, 1).toString(), this,
                                [this, id] { RunGuarded([this, id] { SetSelectedStatus(id); }); });
    }
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(QStringLiteral("&Edit Patient Status List"), this, [] {
        RunGuarded([] {
            if (Globals::Controller)
                Globals::Controller->EditCategory(kPatientStatusCategory);
        });
    });
}

int TGridPatientFrame::SetSelectedStatus(qint64 statusID)
{
    // A read-only grid, an empty selection or a No answer each returns 0 and changes nothing.
    if (readOnly())
        return 0;
    const QList<qint64> ids = selectedIDs();
    if (ids.isEmpty())
        return 0;
    const QString n = QString::number(ids.size());
    if (!AskYesNo(QStringLiteral("Are you sure you want to change the status of the ") + n + QStringLiteral(" selected patient(s)?"),
                  QStringLiteral("Confirm Set Patient Status")))
        return 0;
    {
        // The work scope closes before the message box appears.
        TWorkScope work(Globals::Work, QStringLiteral("Updating Patient Statuses"));
        SetPatientStatus(database(), ids, statusID);
    }
    ShowInfo(n + QStringLiteral(" patient status(es) were changed."));
    // The count returned is the number of selected ids, not a count reported back by
    // SetPatientStatus.
    return int(ids.size());
}

void TGridPatientFrame::MakeReadOnly()
{
    TGridPersonFrame::MakeReadOnly();
    // Only the status submenu is disabled here; the SMS command keeps its own enabling.
    m_statusMenu->setEnabled(false);
}

TGridContactFrame::TGridContactFrame(QWidget *parent)
    : TGridPersonFrame(personList("TGridContactFrame", "Contacts", "Contact", tnPer, vtContacts,
                              "Firstname,Lastname,Company"),
                       parent)
{
}

TGridStaffFrame::TGridStaffFrame(QWidget *parent)
    : TGridPersonFrame(personList("TGridStaffFrame", "Staff", "Staff", tnStaff, vtStaff,
                              "Username,Firstname,Lastname,Company"),
                       parent)
{
}
