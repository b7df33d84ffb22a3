#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "data/dbcache.h"
#include "data/lookuplists.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/globals.h"
#include "shell/ui/lookuphooks.h"
#include "support/shellfixture.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

QStringList items(const QComboBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

class LookupsDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped())
            return;
        InstallLookupHooks();
        CreateDatabaseSchema(db(), QStringLiteral("Lookups"));
    }
    void addCategory(TdmDB &on, qint64 id, const QString &name)
    {
        on.ExecSQL(QStringLiteral("INSERT INTO ContCat (ID, Name, CreatedDT, CR_Staff_ID, UpdatedDT, UP_Staff_ID) VALUES "
                                  "(%1, '%2', '2026-01-05 10:00:00', 0, '2026-01-05 10:00:00', 0)").arg(id).arg(name));
    }
};

} // namespace

// A drop-down destroyed while hooked, as when its window goes at shutdown: by the time
// the hook hears of it the drop-down's own destructor has run, and what is left of it
// must not be emptied. Its items live in a model of the test's here, so that anything
// done to them after that destructor shows.
TEST_P(LookupsDbTest, ADropDownDestroyedWhileHookedIsLeftAlone)
{
    addCategory(db(), 11, QStringLiteral("Dentist"));
    struct Box : QComboBox {
        bool *gone = nullptr;
        ~Box() override { *gone = true; }
    };
    QStandardItemModel model;
    bool gone = false;
    int touchedAfterwards = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&] { touchedAfterwards += gone; });
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { touchedAfterwards += gone; });
    auto *box = new Box;
    box->gone = &gone;
    box->setModel(&model);
    Lookups::Hook(db(), box, LookupList::ContactCategories);
    ASSERT_EQ(model.rowCount(), 1);

    delete box;
    EXPECT_EQ(touchedAfterwards, 0);
}

TEST_P(LookupsDbTest, AnotherCopysCategoryAppearsAfterTheIntervalAndOursAtOnce)
{
    addCategory(db(), 11, QStringLiteral("Dentist"));
    QComboBox first, second;
    first.setObjectName(QStringLiteral("ContCatBox"));
    Lookups::Hook(db(), &first, LookupList::ContactCategories);
    EXPECT_EQ(items(first), QStringList{QStringLiteral("Dentist")}) << "the placeholder row 0 is filtered out";
    EXPECT_EQ(db().GetHookID(&first), 0) << "nothing chosen yet";
    db().SetHookID(&first, 11);
    EXPECT_EQ(first.currentText(), QStringLiteral("Dentist"));

    // Another copy of the program (another computer, same database) adds a category.
    auto other = openSecond();
    addCategory(*other, 12, QStringLiteral("Chemist"));

    // Within the interval the cached list is trusted: a second drop-down shares it.
    Lookups::Hook(db(), &second, LookupList::ContactCategories);
    EXPECT_EQ(items(second), QStringList{QStringLiteral("Dentist")});
    EXPECT_EQ(db().cache()->itemCount(), 1);

    // Past the interval the next use compares the change counters and re-reads; every
    // drop-down on the list follows, keeping its choice.
    db().setFreshMs(0);
    Lookups::Hook(db(), &second, LookupList::ContactCategories);
    const QStringList both{QStringLiteral("Chemist"), QStringLiteral("Dentist")};
    EXPECT_EQ(items(second), both);
    EXPECT_EQ(items(first), both);
    EXPECT_EQ(db().GetHookID(&first), 11);

    // A change made by this copy reaches every drop-down at the next idle moment,
    // without waiting for the interval.
    db().setFreshMs(60 * 60 * 1000);
    addCategory(db(), 13, QStringLiteral("Acupuncturist"));
    db().TableChanged(QStringLiteral(" ContCat "));
    db().PassChangesToCache();
    EXPECT_EQ(items(first).first(), QStringLiteral("Acupuncturist"));
    EXPECT_EQ(first.currentText(), QStringLiteral("Dentist"));
    EXPECT_EQ(items(second).size(), 3);

    // And so the other copy sees ours once its own interval has passed.
    QComboBox elsewhere;
    other->setFreshMs(0);
    Lookups::Hook(*other, &elsewhere, LookupList::ContactCategories);
    EXPECT_EQ(items(elsewhere).size(), 3);
    other->UnhookAll(&elsewhere);

    // Over the internet the counters are never read: another copy's change shows only
    // after a change of our own to the table.
    db().setOverInternet(true);
    addCategory(*other, 14, QStringLiteral("Osteopath"));
    db().setFreshMs(0);
    Lookups::Hook(db(), &second, LookupList::ContactCategories);
    EXPECT_EQ(items(second).size(), 3);
    db().TableChanged(QStringLiteral(" ContCat "));
    db().PassChangesToCache();
    db().setOverInternet(false);
    EXPECT_EQ(items(second).size(), 4);

    EXPECT_EQ(Lookups::ClinicName(db(), -5), QStringLiteral("<Unknown>"));
    db().UnhookAll(&first);
    db().Unhook(&second);
    EXPECT_EQ(db().cache()->FindItem(QString::fromLatin1(lookupList(LookupList::ContactCategories).sql))->copies.size(),
              0u);
}

TEST_P(LookupsDbTest, EveryStandardListReadsOnBothEngines)
{
    for (int i = 0; i <= int(LookupList::DocumentCategories); ++i) {
        const TLookupList &l = lookupList(LookupList(i));
        QComboBox box;
        SCOPED_TRACE(l.caption);
        if (LookupList(i) == LookupList::Staff)
            Lookups::HookPractitionerList(db(), &box, QStringLiteral("ID>0"));
        else if (LookupList(i) == LookupList::Layouts)
            Lookups::HookLayouts(db(), &box, QStringLiteral("TPatientView"));
        else
            Lookups::Hook(db(), &box, LookupList(i));
        EXPECT_TRUE(db().cache()->FindItem(QString::fromLatin1(l.sql)) != nullptr);
        db().Unhook(&box);
    }
    EXPECT_EQ(Lookups::AppointmentTypeDuration(db(), 0), 0);
    EXPECT_FALSE(Lookups::AppointmentStatusSendsMessage(db(), 999));
}

TEST_P(LookupsDbTest, NoCachedListHoldsAPasswordHash)
{
    const QString hash = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");
    const qint64 clinic = addClinic(db(), QStringLiteral("North"));
    const qint64 anna = addRow(db(), QStringLiteral("Staff"),
                               {{QStringLiteral("KnownAs"), QStringLiteral("Anna")},
                                {QStringLiteral("Username"), QStringLiteral("anna")},
                                {QStringLiteral("Password"), hash},
                                {QStringLiteral("IsPractitioner"), true}});
    addHours(db(), clinic, anna);

    // Every way the program reads staff through the cache.
    QComboBox box;
    Lookups::HookPractitionerList(db(), &box);
    EXPECT_EQ(items(box), QStringList{QStringLiteral("Anna - North")});
    EXPECT_EQ(Lookups::StaffName(db(), anna), QStringLiteral("Anna"));
    EXPECT_EQ(db().StaffName(anna), QStringLiteral("Anna"));
    auto hours = db().QueryToMemTable(QStringLiteral("SELECT Staff_ID FROM Hours WHERE ID>0"));
    EXPECT_EQ(db().GetDisplayValue(*hours, 0, 0), QStringLiteral("Anna"));

    for (const auto &item : db().cache()->items()) {
        const TMemTable &t = item->master;
        EXPECT_LT(t.fieldIndex(QStringLiteral("Password")), 0) << item->sql.toStdString();
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                EXPECT_NE(t.value(r, c).toString(), hash) << item->sql.toStdString();
    }
    db().Unhook(&box);
}

TEST_P(LookupsDbTest, CallersTablesAreFilledOnceAndRegisteredCopiesFollowTheList)
{
    addCategory(db(), 11, QStringLiteral("Dentist"));
    const QString sql = QString::fromLatin1(lookupList(LookupList::ContactCategories).sql);

    TMemTable whole;
    db().CachedMemTableInto(sql, whole, QString(), QStringLiteral("ID>0"));
    ASSERT_EQ(whole.rowCount(), 1);
    EXPECT_EQ(whole.value(0, QStringLiteral("Name")).toString(), QStringLiteral("Dentist"));

    // Into the caller's own columns, by name; a column the list lacks stays empty.
    TMemTable own;
    own.setColumns({{QStringLiteral("Name"), FieldKind::String},
                    {QStringLiteral("Colour"), FieldKind::Integer},
                    {QStringLiteral("ID"), FieldKind::LargeInt}});
    own.appendRow({QStringLiteral("left over"), 1, qint64(99)});
    db().CachedMemTableInto(sql, own, QString(), QStringLiteral("ID>0"), false);
    ASSERT_EQ(own.rowCount(), 1);
    EXPECT_EQ(own.row(0), (TMemTable::Row{QStringLiteral("Dentist"), QVariant(), qint64(11)}));

    TCachedCopy *kept = db().CachedCopy(sql, QString(), QStringLiteral("ID>0"));
    addCategory(db(), 12, QStringLiteral("Chemist"));
    db().TableChanged(QStringLiteral(" ContCat "));
    db().PassChangesToCache();
    EXPECT_EQ(kept->table().rowCount(), 2);
    EXPECT_EQ(whole.rowCount(), 1) << "a caller's table is not refreshed";

    db().ReleaseCached(kept);
    EXPECT_EQ(kept, nullptr);
    EXPECT_TRUE(db().cache()->FindItem(sql)->copies.empty());
}

TEST_P(LookupsDbTest, DataAwareDropDownShowsTheStoredIDAndWritesOnlyTheUsersChoice)
{
    addCategory(db(), 11, QStringLiteral("Dentist"));
    addCategory(db(), 12, QStringLiteral("Chemist"));
    const qint64 id = addRow(db(), QStringLiteral("Per"),
                             {{QStringLiteral("Lastname"), QStringLiteral("Brown")}, {QStringLiteral("ContCat_ID"), 12}});
    TBaseRec per(QStringLiteral("TPer"), tnPer, schemaFieldDefs(QStringLiteral("Per")), &db());
    per.Load(id);

    TDBLookupCombo box;
    box.setAccessibleName(QStringLiteral("Contact Category"));
    box.BindField(&per, QStringLiteral("ContCat_ID"));
    EXPECT_EQ(box.property(kBoundFieldProperty).toString(), QStringLiteral("Per.ContCat_ID"));
    Lookups::Hook(db(), &box, LookupList::ContactCategories);
    EXPECT_EQ(box.currentText(), QStringLiteral("Chemist"));
    EXPECT_EQ(db().GetHookID(&box), 12);
    EXPECT_FALSE(per.IsModified()) << "showing the stored ID is not an edit";

    // The user picks the next row (the list is in name order: Chemist, Dentist).
    QSignalSpy chosen(&box, &TDBLookupCombo::idChosen);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.currentText(), QStringLiteral("Dentist"));
    EXPECT_EQ(per.GetLargeInt(QStringLiteral("ContCat_ID")), 11);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toLongLong(), 11);

    // A re-read list keeps showing the field's ID and does not touch the record.
    per.Save(false, true);
    addCategory(db(), 13, QStringLiteral("Acupuncturist"));
    db().TableChanged(QStringLiteral(" ContCat "));
    db().PassChangesToCache();
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentText(), QStringLiteral("Dentist"));
    EXPECT_FALSE(per.IsModified());
    TBaseRec stored(QStringLiteral("TPer"), tnPer, schemaFieldDefs(QStringLiteral("Per")), &db());
    stored.Load(id);
    EXPECT_EQ(stored.GetLargeInt(QStringLiteral("ContCat_ID")), 11);

    // SetHookID chooses in code and stores the ID; -1 clears, storing the reference to nothing.
    db().SetHookID(&box, 13);
    EXPECT_EQ(box.currentText(), QStringLiteral("Acupuncturist"));
    EXPECT_EQ(per.GetLargeInt(QStringLiteral("ContCat_ID")), 13);
    db().SetHookID(&box, -1);
    EXPECT_EQ(box.currentText(), QString());
    EXPECT_EQ(per.GetLargeInt(QStringLiteral("ContCat_ID")), 0);
    EXPECT_EQ(db().GetHookID(&box), 0);

    // Another record loaded into the bound one: its ID shows. An ID the list does not
    // hold shows as nothing chosen and stays in the field.
    per.Load(id);
    box.ReadField();
    EXPECT_EQ(box.currentText(), QStringLiteral("Dentist"));
    per.SetField(QStringLiteral("ContCat_ID"), 999);
    box.ReadField();
    EXPECT_EQ(box.currentText(), QString());
    EXPECT_EQ(db().GetHookID(&box), 0);
    EXPECT_EQ(per.GetLargeInt(QStringLiteral("ContCat_ID")), 999);
    db().Unhook(&box);
}

INSTANTIATE_DB_TEST(LookupsDbTest);

TEST(LookupHooks, UnhookedAndUnknownControlsAreRefused)
{
    InstallLookupHooks();
    TdmDB db;
    int loads = 0;
    db.cache()->setLoader([&loads](const QString &, TMemTable &t) {
        ++loads;
        t.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt}, {QStringLiteral("Name"), FieldKind::String}});
        t.appendRow({qint64(0), QString()});
        t.appendRow({qint64(1), QStringLiteral("Same")});
        t.appendRow({qint64(2), QStringLiteral("Same")});
    });
    QComboBox box;
    box.setObjectName(QStringLiteral("ClinicBox"));
    try {
        db.GetHookID(&box);
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TdmDB.GetHookID failed : cannot find hook for : ClinicBox"));
    }
    try {
        db.SetHookID(&box, 1);
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TdmDB.SetHookID failed : cannot find hook for : ClinicBox"));
    }
    QObject plain;
    try {
        db.HookLookup(&plain, QStringLiteral("SELECT * FROM Clinic"), QString());
        ADD_FAILURE();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TComponentHook.Create not implemented for QObject"));
    }

    // Two rows of one name stay apart, and -1 clears the choice.
    db.HookLookup(&box, QStringLiteral("SELECT * FROM Clinic"), QString(), QStringLiteral("ID>0"));
    db.SetHookID(&box, 2);
    EXPECT_EQ(db.GetHookID(&box), 2);
    db.SetHookID(&box, -1);
    EXPECT_EQ(db.GetHookID(&box), 0);
    EXPECT_EQ(box.currentText(), QString());

    // A hooked control that is destroyed takes its hook along.
    {
        QComboBox shortLived;
        db.HookLookup(&shortLived, QStringLiteral("SELECT * FROM Clinic"), QString());
        EXPECT_EQ(db.cache()->hookCount(), 2);
    }
    EXPECT_EQ(db.cache()->hookCount(), 1);
    EXPECT_EQ(loads, 1) << "one read for every list of the same text";

    // MarkDirty finds the table as a whole word, also at the end of the text.
    db.cache()->MarkDirty(QStringLiteral(" Clinic "));
    db.cache()->RefreshAll(false);
    EXPECT_EQ(loads, 2);
    db.cache()->MarkDirty(QStringLiteral("Clin"));
    db.cache()->RefreshAll(false);
    EXPECT_EQ(loads, 2);
    db.ClearCache();
    EXPECT_EQ(box.count(), 0);
}
