/*
 * Tests the single and multiple person selectors and the hook that ties a text box to a person
 * field, over two clinics and four people whose last names all start "Sm": a patient and a contact
 * at Oakfield, a patient at Elm Road and a deleted patient at Oakfield. Searches are driven
 * through the form's own buttons and search frame, then checked through the shown model. Every
 * message is recorded and answered Cancel. The hook manager is a single shared instance, so
 * TearDown clears the selector runner a test installed.
 */
#include <gtest/gtest.h>

#include "support/dbfixture.h"
#include "support/screenshot.h"
#include "support/shellfixture.h"

#include "base/exceptions.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "lists/ui/searchframe.h"
#include "maintenance/newdatabase.h"
#include "patients/ui/multiperselectorform.h"
#include "patients/ui/perselectorform.h"
#include "patients/personsearch.h"
#include "patients/ui/personbox.h"
#include "records/per.h"
#include "session/viewtypes.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/lookuphooks.h"
#include "shell/ui/messages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {

// Returns the result of Save, used throughout as the new person's ID.
qint64 addPerson(TdmDB &db, const QString &last, const QString &first, bool patient, bool contact, qint64 clinic,
                 bool deleted = false)
{
    TPer p(&db);
    p.SetField(QStringLiteral("Lastname"), last);
    p.SetField(QStringLiteral("Firstname"), first);
    p.SetField(QStringLiteral("IsPatient"), patient);
    p.SetField(QStringLiteral("IsContact"), contact);
    p.SetField(QStringLiteral("Clinic_ID"), clinic);
    p.SetField(QStringLiteral("Deleted"), deleted);
    return p.Save();
}

// The row of a person in the selector's shown rows, -1 when not shown.
int shownRowOf(const TPerSelectorForm &selector, qint64 id)
{
    // Searches the filtered model the user sees, not the loaded rows, so a row hidden by a filter
    // counts as not shown.
    for (int r = 0; r < selector.resultModel()->rowCount(); ++r)
        if (selector.resultModel()->idAt(r) == id)
            return r;
    return -1;
}

} // namespace

class PersonSelectorTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Selectors"));
        Globals::dmDB = &db();
        InstallLookupHooks(); // the search panel's drop-downs, as the program has them
        clinic = addClinic(db(), QStringLiteral("Oakfield"));
        otherClinic = addClinic(db(), QStringLiteral("Elm Road"));
        // The shared "Sm" prefix lets one quick search reach all four, leaving only the recycle
        // bin to tell them apart.
        patient = addPerson(db(), QStringLiteral("Smith"), QStringLiteral("Ann"), true, false, clinic);
        contact = addPerson(db(), QStringLiteral("Smithers"), QStringLiteral("Bo"), false, true, clinic);
        elsewhere = addPerson(db(), QStringLiteral("Smithson"), QStringLiteral("Cy"), true, false, otherClinic);
        binned = addPerson(db(), QStringLiteral("Smythe"), QStringLiteral("Di"), true, false, clinic, true);
        answerer = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(mrCancel);
        });
    }
    void TearDown() override
    {
        // The runner is shared between tests; a lambda left here would capture a finished test's
        // locals.
        TPerSelHookManager::instance().setSelectorRunner({});
        answerer.reset();
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }
    qint64 clinic = 0, otherClinic = 0, patient = 0, contact = 0, elsewhere = 0, binned = 0;
    std::unique_ptr<ScopedMessageAnswerer> answerer;
    QList<ShownMessage> shown;
};

TEST_P(PersonSelectorTest, SearchesLeaveOutTheRecycleBinAndFiltersActOnLoadedRows)
{
    TPerSelectorForm selector(nullptr, {}, &db());
    selector.allClinicsBox()->setChecked(true);
    selector.searchFrame()->setQuickText(QStringLiteral("Sm"));
    selector.QuickSearch();
    // Three is the four "Sm" people less the deleted one.
    EXPECT_EQ(selector.resultModel()->rowCount(), 3);
    EXPECT_EQ(shownRowOf(selector, binned), -1) << "deleted people never appear";

    // Only patients: the contact is loaded but hidden; a later search keeps the filter.
    selector.onlyPatientsButton()->setChecked(true);
    EXPECT_EQ(shownRowOf(selector, contact), -1);
    selector.QuickSearch();
    // The loaded table still holds three rows while the shown model hides the contact: the filter
    // acts on loaded rows without searching again.
    EXPECT_EQ(selector.resultTable()->rowCount(), 3);
    EXPECT_EQ(shownRowOf(selector, contact), -1);
    EXPECT_GE(shownRowOf(selector, patient), 0);
    selector.showAllButton()->setChecked(true);

    // One clinic unless all are asked for.
    selector.allClinicsBox()->setChecked(false);
    // With all clinics off, Elm Road's patient drops out.
    selector.ShowAll();
    EXPECT_EQ(shownRowOf(selector, elsewhere), -1);

    // A full search whose lines match any of them still leaves the recycle bin out.
    selector.searchFrame()->setMatchAny(true);
    // Smy% would match the deleted Smythe; the full search SQL must still exclude it, leaving the
    // other three.
    const QString condition = QStringLiteral("(Per.Lastname LIKE 'Smy%') OR (Per.Lastname LIKE 'Smi%')");
    selector.Load(PersonSearch::FullSearchSQL(condition));
    EXPECT_EQ(shownRowOf(selector, binned), -1);
    EXPECT_EQ(selector.resultModel()->rowCount(), 3);
    // Patients are shown with the patient background colour.
    EXPECT_EQ(selector.resultModel()->data(selector.resultModel()->index(shownRowOf(selector, patient), 0),
                                           Qt::BackgroundRole)
                  .value<QColor>(),
              TPersonResultModel::patientColour());
}

TEST_P(PersonSelectorTest, SingleAndMultiSelectAnswerOnlyWhatTheirModeAllows)
{
    TPerSelectorForm selector(nullptr, {}, &db());
    selector.allClinicsBox()->setChecked(true);
    selector.ShowAll();
    selector.resultView()->selectRow(shownRowOf(selector, patient));
    selector.show();
    SaveScreenshot(&selector, QStringLiteral("person-selector"));
    EXPECT_EQ(selector.SelectedID(), patient);
    EXPECT_EQ(selector.SelectedName(), QStringLiteral("Smith, Ann"));
    // In single mode asking for a list throws.
    EXPECT_THROW(selector.SelectedIDs(), EAmbrovexError);

    // Multi mode hides the Nobody button, and asking for one ID now throws.
    selector.setMultiSelect(true);
    EXPECT_FALSE(selector.nobodyButton()->isVisibleTo(&selector));
    EXPECT_THROW(selector.SelectedID(), EAmbrovexError);
    selector.resultView()->selectionModel()->clearSelection();
    for (qint64 id : {patient, elsewhere})
        selector.resultView()->selectionModel()->select(
            selector.resultModel()->index(shownRowOf(selector, id), 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Comma-separated IDs; only membership is checked, not order.
    const QStringList ids = selector.SelectedIDs().split(QLatin1Char(','));
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(QString::number(patient)) && ids.contains(QString::number(elsewhere)));

    // The multi-person list keeps one entry per person, and reads only whole numbers.
    TMultiPerSelectorForm multi(nullptr, {}, &db());
    multi.SetIDs(QString::number(patient) + QLatin1Char(',') + QString::number(contact));
    // The patient is added a second time; that duplicate is skipped, giving three entries, not
    // four.
    multi.AddPeople({patient, elsewhere}, {QStringLiteral("Ann Smith"), QStringLiteral("Cy Smithson")});
    EXPECT_EQ(multi.ids().size(), 3);
    EXPECT_EQ(multi.nameList()->count(), 3);
    // A list that is not plain numbers is refused rather than used.
    EXPECT_THROW(multi.SetIDs(QStringLiteral("1) OR (1=1")), EAmbrovexError);
}

TEST_P(PersonSelectorTest, ABoxWritesTheChosenPersonNobodyAsZeroAndCancelNothing)
{
    // An unsaved record whose GP field already points at the contact, so attaching shows the
    // contact's name and colour at once.
    TPer record(&db());
    record.SetField(QStringLiteral("Lastname"), QStringLiteral("Referred"));
    record.SetField(QStringLiteral("GP_Per_ID"), contact);
    QWidget window;
    auto *box = new QLineEdit(&window);
    int calls = 0;
    TPerSelHookManager &manager = TPerSelHookManager::instance();
    // Counts the calls made after a person or nobody is chosen.
    manager.AttachToField(box, &record, QStringLiteral("GP_Per_ID"), [&](const TMemTable &, int) { ++calls; });
    EXPECT_EQ(box->text(), QStringLiteral("Smithers, Bo"));
    EXPECT_EQ(box->palette().color(QPalette::Base), TPersonResultModel::contactColour());

    struct Case {
        const char *name;
        // Stands in for running the dialog, returning its result code.
        std::function<int(TPerSelectorForm &)> answer;
        qint64 field;
        int calls;
    };
    // Cancel keeps the contact and makes no call; choosing writes the patient (one call); Nobody
    // writes 0 and calls again, so the count reaches 2.
    const Case cases[] = {
        {"cancel", [](TPerSelectorForm &) { return int(QDialog::Rejected); }, contact, 0},
        {"choose",
         [this](TPerSelectorForm &s) {
             s.allClinicsBox()->setChecked(true);
             s.ShowAll();
             s.resultView()->selectRow(shownRowOf(s, patient));
             return int(QDialog::Accepted);
         },
         patient, 1},
        {"nobody", [](TPerSelectorForm &) { return int(TPerSelectorForm::NobodyChosen); }, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        manager.setSelectorRunner(c.answer);
        manager.Choose(box);
        // Nobody is stored as 0, never as null.
        EXPECT_FALSE(record.IsNull(QStringLiteral("GP_Per_ID")));
        EXPECT_EQ(record.GetLargeInt(QStringLiteral("GP_Per_ID")), c.field);
        EXPECT_EQ(manager.GetHookID(box), c.field);
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_TRUE(box->text().isEmpty());

    // A letter typed into the box opens the selector with it, and nothing is searched yet.
    QString seenKey;
    int rowsAtOpen = -1;
    // The runner calls AfterShow as the dialog would, then records the quick text and how many
    // rows were loaded.
    manager.setSelectorRunner([&](TPerSelectorForm &s) {
        s.AfterShow();
        seenKey = s.searchFrame()->quickText();
        rowsAtOpen = s.resultModel()->rowCount();
        return int(QDialog::Rejected);
    });
    window.show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_S);
    EXPECT_EQ(seenKey, QStringLiteral("s"));
    EXPECT_EQ(rowsAtOpen, 0);
    EXPECT_TRUE(box->text().isEmpty()) << "the key is not typed into the box";

    // After Detach the box is no longer known to the manager, so asking for its ID throws.
    manager.Detach(box);
    EXPECT_THROW(manager.GetHookID(box), EAmbrovexError);
}

INSTANTIATE_DB_TEST(PersonSelectorTest);
