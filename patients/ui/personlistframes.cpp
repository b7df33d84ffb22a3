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

using namespace Qt::StringLiterals;

namespace {

// The category list of patient statuses in the category editor.
constexpr int kPatientStatusCategory = 11;

// People's lists offer the recycle bin.
TGridBaseFrame::Description personList(const char *cls, const char *header, const char *word, int table, int view,
                                       const char *quick)
{
    TGridBaseFrame::Description d = TGridBaseFrame::Description::of(cls, header, word, table, view, quick);
    d.recycleBin = true;
    return d;
}

} // namespace

QVector<GridFieldChoice> TGridPersonFrame::BuildFieldList()
{
    return GridFieldChoices(className());
}

void TGridPersonFrame::DeleteRecords(const QList<qint64> &ids, bool restore)
{
    const QString word = recordWord().toLower();
    const bool staff = description().tableNumber == tnStaff;
    TdmDB &db = database();
    {
        TWorkScope work(Globals::Work, u"Deleting "_s + (staff ? recordWord() : recordWord() + u's'), int(ids.size()));
        TDbTransaction tx(db);
        for (qint64 id : ids) {
            if (staff) {
                auto per = db.QueryToMemTable(u"SELECT Per_ID FROM Staff WHERE ID="_s + SQLInt(id));
                SetDeleted(db, u"Staff"_s, !restore, id);
                if (per->rowCount() > 0)
                    SetDeleted(db, u"Per"_s, !restore, LargeIntValue(per->value(0, 0)));
            } else {
                SetDeleted(db, u"Per"_s, !restore, id);
            }
            if (Globals::Work)
                Globals::Work->Step();
        }
        tx.commit();
    }
    const QString n = QString::number(ids.size());
    const QString plural = staff ? recordWord() : recordWord() + u's';
    if (restore) {
        ShowInfo(n + u' ' + word + u"(s) restored from the recycle bin."_s, u"Selected "_s + plural + u" UnDeleted"_s);
    } else {
        PlaySound(sndDeleted);
        ShowInfo(n + u' ' + word + u"(s) successfully deleted."_s, u"Selected "_s + plural + u" Deleted"_s);
    }
}

TGridPatientFrame::TGridPatientFrame(QWidget *parent)
    : TGridPersonFrame(personList("TGridPatientFrame", "Patients", "Patient", tnPer, vtPatients,
                              "Firstname,Lastname,Company,Code,DOB"),
                       parent)
{
    m_statusMenu = new QMenu(u"Set Patient(s) Stat&us"_s, this);
    connectGuarded(m_statusMenu, &QMenu::aboutToShow, this, [this] { fillStatusMenu(); });
    popupMenu()->addMenu(m_statusMenu);
    QAction *sms = popupMenu()->addAction(u"SMS/Email Patient(s)"_s, this,
                                          [this] { RunGuarded([this] { SendToPatients(); }); });
    connectGuarded(popupMenu(), &QMenu::aboutToShow, this, [sms] {
        sms->setEnabled(Globals::Controller && bool(Globals::Controller->tools().sendSMS));
    });
    // The other patient commands come with documents, flags and custom forms.
    for (const char *caption : {"Documents", "Flag Patient(s)", "Flag Search", "Remove Flag(s)",
                                "Form && Custom Search"}) {
        QAction *a = popupMenu()->addAction(QString::fromLatin1(caption).replace(u"&&"_s, u"&"_s));
        a->setEnabled(false);
    }
}

void TGridPatientFrame::SendToPatients(int choice)
{
    if (choice < 0)
        choice = ChooseOption(u"SMS/Email Options"_s, u"Send SMS/Email to :-"_s,
                              u"All &Displayed Patients,Only &Selected Patients"_s, 260, 0, this);
    if (choice < 0)
        return;
    QList<qint64> ids;
    if (choice == 0) {
        const int c = table() ? table()->fieldIndex(u"ID"_s) : -1;
        for (int r = 0; c >= 0 && r < table()->rowCount(); ++r) {
            const qint64 id = LargeIntValue(table()->value(r, c));
            if (id > 0 && !ids.contains(id))
                ids << id;
        }
    } else {
        ids = selectedIDs();
    }
    if (ids.isEmpty()) {
        ShowError(u"There are no patients selected."_s, u"Unable to Send SMS/Email"_s);
        return;
    }
    if (Globals::Controller)
        Globals::Controller->SendSMS(ids);
}

void TGridPatientFrame::fillStatusMenu()
{
    m_statusMenu->clear();
    auto t = database().QueryToMemTable(u"SELECT ID, Name FROM PatStatus WHERE ID>0 ORDER BY Name NOCASE"_s);
    for (int r = 0; r < t->rowCount(); ++r) {
        const qint64 id = LargeIntValue(t->value(r, 0));
        m_statusMenu->addAction(t->value(r, 1).toString(), this,
                                [this, id] { RunGuarded([this, id] { SetSelectedStatus(id); }); });
    }
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(u"&Edit Patient Status List"_s, this, [] {
        RunGuarded([] {
            if (Globals::Controller)
                Globals::Controller->EditCategory(kPatientStatusCategory);
        });
    });
}

int TGridPatientFrame::SetSelectedStatus(qint64 statusID)
{
    if (readOnly())
        return 0;
    const QList<qint64> ids = selectedIDs();
    if (ids.isEmpty())
        return 0;
    const QString n = QString::number(ids.size());
    if (!AskYesNo(u"Are you sure you want to change the status of the "_s + n + u" selected patient(s)?"_s,
                  u"Confirm Set Patient Status"_s))
        return 0;
    {
        TWorkScope work(Globals::Work, u"Updating Patient Statuses"_s);
        SetPatientStatus(database(), ids, statusID);
    }
    ShowInfo(n + u" patient status(es) were changed."_s);
    return int(ids.size());
}

void TGridPatientFrame::MakeReadOnly()
{
    TGridPersonFrame::MakeReadOnly();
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
