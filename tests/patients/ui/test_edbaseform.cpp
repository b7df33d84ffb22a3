/*
 * Tests the base record editor through a small clinic editor over a freshly built schema, one run
 * per database the fixture's instantiation covers. SetUp publishes the database, work, access and
 * controller through Globals, makes Anna (full rights, current staff) and Bob, and installs a
 * message answerer that records every message and replies with the next queued answer. Each test
 * opens an editor, types into it with QTest, calls Save, Undo or the actions, then checks both the
 * questions asked and the row read straight from the table. TearDown clears every global it set so
 * no later test sees a destroyed object.
 */
#include <gtest/gtest.h>

#include "support/dbfixture.h"
#include "support/screenshot.h"
#include "support/shellfixture.h"

#include "base/exceptions.h"
#include "base/messagenames.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "maintenance/newdatabase.h"
#include "patients/ui/edbaseform.h"
#include "patients/ui/fieldbinder.h"
#include "patients/ui/personbox.h"
#include "records/clinic.h"
#include "records/personops.h"
#include "session/access.h"
#include "session/viewtypes.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

namespace {

// A small editor of a real table: a clinic's name, with a second statement in its save
// and delete to and restore from the recycle bin.
class TEdClinicForm : public TEdBaseForm {
public:
    // Only the Name box is bound, so only it reaches the record; the unbound Other box gives Enter
    // somewhere to move focus in the Enter test.
    explicit TEdClinicForm(TdmDB *db) : TEdBaseForm(etItem)
    {
        setRecord(std::make_unique<TClinic>(db));
        setRecTypeDesc(QStringLiteral("Clinic"));
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        edName = new QLineEdit(page);
        edName->setObjectName(QStringLiteral("edName"));
        form->addRow(QStringLiteral("&Name"), edName);
        form->addRow(QStringLiteral("&Other"), new QLineEdit(page));
        binder().Bind(edName, QStringLiteral("Name"));
        addPage(page, QStringLiteral("Details"));
    }
    // The title and the save question are built from this text, giving "Oakfield - Clinic Editor"
    // and "Do you want to save your changes to Typed again?".
    QString GetRecDesc() const override { return record().GetString(QStringLiteral("Name")); }
    // Runs the optional hook inside the save, so a test can add a second statement to the same
    // save and make it fail.
    void SaveExtra() override
    {
        if (extra)
            extra();
    }
    // Passes the negation of the current Deleted flag, so one action both deletes and restores;
    // reopening the record then updates the caption, the action's text and the read-only state.
    void PerformDelete() override
    {
        SetDeleted(*record().database(), QStringLiteral("Clinic"), !record().GetBool(QStringLiteral("Deleted")),
                   RecordID());
        OpenRecord(RecordID(), true);
    }

    // Exposed so tests can type into and read the bound box directly.
    QLineEdit *edName;
    // Empty by default, in which case SaveExtra does nothing.
    std::function<void()> extra;
};

} // namespace

class EdBaseFormTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Without a database from the base fixture, nothing below can run.
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QStringLiteral("Editor"));
        Globals::dmDB = &db();
        Globals::Work = &work;
        Globals::Access = &access;
        access.setDatabase(&db());
        // Saves record this computer ID alongside the staff ID set below.
        db().setComputerID(QStringLiteral("11111111"));
        anna = addStaff(db(), QStringLiteral("Anna"), QStringLiteral("anna"));
        bob = addStaff(db(), QStringLiteral("Bob"), QStringLiteral("bob"));
        // Full access for Anna, made the current staff, so editors open editable unless a test
        // loads other rights.
        grantAccess(db(), anna, AccessResource::FullAccess);
        access.LoadRights(anna);
        db().setStaffID(anna);
        controller = std::make_unique<TController>();
        Globals::Controller = controller.get();
        clinic = addClinic(db(), QStringLiteral("Oakfield"));
        // Queued answers are used in order; once the queue is empty every question gets mrNo, so
        // an unexpected question declines rather than saves.
        answerer = std::make_unique<ScopedMessageAnswerer>([this](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(answers.isEmpty() ? mrNo : answers.takeFirst());
        });
    }
    void TearDown() override
    {
        // The answerer and controller go before the globals are cleared, while anything they touch
        // is still published.
        answerer.reset();
        controller.reset();
        Globals::Controller = nullptr;
        Globals::Access = nullptr;
        Globals::Work = nullptr;
        Globals::dmDB = nullptr;
        DbFixture::TearDown();
    }
    // Open then AfterShow, the order the shell uses, so the caption, status bar and action states
    // are set before the test reads them.
    std::unique_ptr<TEdClinicForm> openEditor(qint64 id)
    {
        auto editor = std::make_unique<TEdClinicForm>(&db());
        editor->Open(id);
        editor->AfterShow();
        return editor;
    }
    // Selecting all first makes the typed text replace the old value, so the box holds exactly the
    // given string.
    void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads the stored row, not the editor, so a test sees what a save really wrote; empty when
    // the row is gone.
    QString storedName()
    {
        auto r = db().OpenQuery(QStringLiteral("SELECT Name FROM Clinic WHERE ID=") + SQLInt(clinic));
        return r->next() ? r->value(0).toString() : QString();
    }

    TWork work;
    // Starts with no database; SetUp attaches it once the schema exists.
    TAccess access{nullptr};
    std::unique_ptr<TController> controller;
    std::unique_ptr<ScopedMessageAnswerer> answerer;
    QList<ShownMessage> shown;
    QList<int> answers;
    qint64 anna = 0, bob = 0, clinic = 0;
};

TEST_P(EdBaseFormTest, AnUnchangedRecordIsNotWrittenAndTypingIsSeenAtOnce)
{
    auto editor = openEditor(clinic);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Oakfield - Clinic Editor"));
    EXPECT_TRUE(editor->statusBar()->findChild<QLabel *>()->text().startsWith(QStringLiteral("Last updated on ")));
    // Taken before the save so an unchanged save can be shown not to touch UpdatedDT.
    const QDateTime stamp = editor->record().GetDateTime(QStringLiteral("UpdatedDT"));
    ASSERT_TRUE(editor->Save());
    auto r = db().OpenQuery(QStringLiteral("SELECT UpdatedDT FROM Clinic WHERE ID=") + SQLInt(clinic));
    ASSERT_TRUE(r->next());
    EXPECT_EQ(r->value(0).toDateTime(), stamp) << "saving an unchanged record writes nothing";
    EXPECT_TRUE(shown.isEmpty());

    // A value still being typed counts as a change.
    QTest::keyClick(editor->edName, Qt::Key_End);
    // These keys are only in the box, not yet in the record; IsModifiedNow must still count them.
    QTest::keyClicks(editor->edName, QStringLiteral(" North"));
    EXPECT_TRUE(editor->IsModifiedNow());
    editor->show();
    SaveScreenshot(editor.get(), QStringLiteral("editor"));
    ASSERT_TRUE(editor->Save());
    EXPECT_EQ(storedName(), QStringLiteral("Oakfield North"));
}

TEST_P(EdBaseFormTest, AnotherUsersSaveIsAskedAboutEveryTimeWithTheirName)
{
    auto editor = openEditor(clinic);
    auto other = openSecond();
    // A second connection acting as Bob, so his saves carry his staff ID and the conflict message
    // can name him.
    other->setStaffID(bob);
    // Bob saves in the same second as our load, twice; each of our saves asks.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TClinic theirs(other.get());
        theirs.Load(clinic);
        theirs.SetName(QStringLiteral("Bob's name %1").arg(round));
        theirs.Save();

        shown.clear();
        // Each round Bob saves again after our last save, so the conflict is found on every save,
        // not just the first.
        type(editor->edName, QStringLiteral("Anna's name %1").arg(round));
        answers = {mrCustom3}; // Cancel
        EXPECT_FALSE(editor->Save());
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, QStringLiteral("Clinic Has Been Modified"));
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Modified By : Bob"))) << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].buttonCaptions, (QStringList{QStringLiteral("&Save"), QStringLiteral("&Refresh"),
                                                        QStringLiteral("&Cancel")}));
        EXPECT_EQ(storedName(), QStringLiteral("Bob's name %1").arg(round)) << "Cancel writes nothing";
        EXPECT_TRUE(editor->IsModifiedNow()) << "and keeps what was typed";

        answers = {mrCustom1}; // Save over it
        EXPECT_TRUE(editor->Save());
        EXPECT_EQ(storedName(), QStringLiteral("Anna's name %1").arg(round));
    }

    // Refresh takes the other user's values and drops ours.
    TClinic theirs(other.get());
    theirs.Load(clinic);
    theirs.SetName(QStringLiteral("Bob wins"));
    theirs.Save();
    type(editor->edName, QStringLiteral("Lost"));
    // The second button, Refresh: Save reports false, and the editor shows Bob's value with
    // nothing modified.
    answers = {mrCustom2};
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(editor->edName->text(), QStringLiteral("Bob wins"));
    EXPECT_FALSE(editor->IsModifiedNow());
}

TEST_P(EdBaseFormTest, AFailedSaveRollsBackEveryStatementAndKeepsTheEditorAsTyped)
{
    auto editor = openEditor(clinic);
    const qint64 other = addClinic(db(), QStringLiteral("Other"));
    // The hook changes another clinic and then throws, so both that update and the name change
    // must roll back together.
    editor->extra = [&] {
        db().ExecSQL(QStringLiteral("UPDATE Clinic SET Name='Touched' WHERE ID=") + SQLInt(other));
        throw EFriendlyException(QStringLiteral("The disk is full.|Save Failed"));
    };
    type(editor->edName, QStringLiteral("Renamed"));
    EXPECT_THROW(editor->Save(), EFriendlyException);
    EXPECT_EQ(storedName(), QStringLiteral("Oakfield"));
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Clinic WHERE Name='Touched'")));
    // The typed text survives the failure, so the user can save again; clearing the hook lets that
    // second save succeed.
    EXPECT_EQ(editor->edName->text(), QStringLiteral("Renamed"));
    EXPECT_TRUE(editor->IsModifiedNow());

    editor->extra = {};
    EXPECT_TRUE(editor->Save());
    EXPECT_EQ(storedName(), QStringLiteral("Renamed"));
}

TEST_P(EdBaseFormTest, ReadOnlyAndDeletedRecordsOpenAsTheyShould)
{
    // In the recycle bin: caption, commands, and Restore kept for a user who may edit.
    db().ExecSQL(QStringLiteral("UPDATE Clinic SET Deleted=TRUE WHERE ID=") + SQLInt(clinic));
    // A deleted record opens read-only, with Save, Undo and New disabled but Delete still enabled
    // and labelled Restore.
    auto deleted = openEditor(clinic);
    EXPECT_EQ(deleted->windowTitle(), QStringLiteral("Oakfield - Clinic Editor [DELETED]"));
    EXPECT_FALSE(deleted->saveAction()->isEnabled());
    EXPECT_FALSE(deleted->undoAction()->isEnabled());
    EXPECT_FALSE(deleted->newAction()->isEnabled());
    EXPECT_TRUE(deleted->edName->isReadOnly());
    EXPECT_EQ(deleted->deleteAction()->text(), QStringLiteral("&Restore"));
    deleted->show();
    SaveScreenshot(deleted.get(), QStringLiteral("editor-deleted"));
    ASSERT_TRUE(deleted->deleteAction()->isEnabled());
    // Runs PerformDelete, which clears the flag and reopens, so the action reads Delete again.
    deleted->deleteAction()->trigger();
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Clinic WHERE Deleted=TRUE AND ID=") + SQLInt(clinic)));
    EXPECT_EQ(deleted->deleteAction()->text(), QStringLiteral("&Delete"));

    // A user who may only read this editor.
    const qint64 reader = addStaff(db(), QStringLiteral("Reader"), QStringLiteral("reader"));
    // Editor rights are per editor type, at EditorBase offset by etItem; the trailing true gives a
    // read-only right, as the READ ONLY title shows.
    grantAccess(db(), reader, AccessResource::EditorBase + etItem, true);
    access.LoadRights(reader);
    auto readOnly = openEditor(clinic);
    EXPECT_EQ(readOnly->windowTitle(), QStringLiteral("Oakfield - Clinic Editor [READ ONLY]"));
    EXPECT_FALSE(readOnly->saveAction()->isEnabled());
    EXPECT_FALSE(readOnly->deleteAction()->isEnabled());
    EXPECT_TRUE(readOnly->edName->isReadOnly());

    // A user without the editor's right is refused by the controller with its message.
    const qint64 nobody = addStaff(db(), QStringLiteral("Nobody"), QStringLiteral("nobody"));
    // Only a view right, so the editor's own right is missing.
    grantAccess(db(), nobody, AccessResource::ViewBase + vtPatients);
    access.LoadRights(nobody);
    // The factory is registered so ShowEditor gets as far as the rights check, which throws.
    controller->RegisterEditorType(etItem, [this](QWidget *) { return new TEdClinicForm(&db()); });
    EXPECT_THROW(controller->ShowEditor(etItem, nullptr, {}, false, clinic), EFriendlyException);
}

TEST_P(EdBaseFormTest, UndoCloseQuestionsNewRecordsAndValues)
{
    auto editor = openEditor(clinic);
    // Cancel on an unchanged editor closes without a question.
    EXPECT_EQ(editor->AskToSave(), mrNo);
    EXPECT_TRUE(shown.isEmpty());

    type(editor->edName, QStringLiteral("Typed"));
    // Yes to "Abandon Changes?" restores the loaded value and clears the modified state.
    answers = {mrYes};
    editor->Undo();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Abandon Changes?"));
    EXPECT_EQ(editor->edName->text(), QStringLiteral("Oakfield"));
    EXPECT_FALSE(editor->IsModifiedNow());

    shown.clear();
    type(editor->edName, QStringLiteral("Typed again"));
    // Cancel to the save question keeps the form open.
    answers = {mrCancel};
    EXPECT_FALSE(editor->CanCloseForm());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Do you want to save your changes to Typed again?"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Save Clinic?"));

    // Values from another window: only fields the record has; the ID is not one of them.
    editor->ApplyValues(QStringLiteral("Name=Applied,Nonsense=1,ID=5"));
    EXPECT_EQ(editor->edName->text(), QStringLiteral("Applied"));
    // ID=5 in the values is ignored; the editor still holds its own record.
    EXPECT_EQ(editor->RecordID(), clinic);

    // A new record: its caption, and Delete closes it.
    auto fresh = std::make_unique<TEdClinicForm>(&db());
    // A new record shows "[New Clinic]" until saved; the save assigns a positive ID.
    fresh->NewRecord();
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("[New Clinic]"));
    type(fresh->edName, QStringLiteral("Brand New"));
    EXPECT_TRUE(fresh->Save());
    EXPECT_GT(fresh->RecordID(), 0);
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Clinic WHERE Name='Brand New'")));
}

TEST_P(EdBaseFormTest, EnterMovesOnAndTemplateValuesAreLiterals)
{
    auto editor = openEditor(clinic);
    editor->show();
    editor->activateWindow();
    editor->edName->setFocus();
    QTest::keyClick(editor->edName, Qt::Key_Return);
    EXPECT_FALSE(editor->edName->hasFocus()) << "Enter acts as Tab in a one-line box";
    EXPECT_TRUE(editor->isVisible());

    // A quote and a parenthesised OR check that template values stay literals.
    type(editor->edName, QStringLiteral("O'Brien') OR (1=1"));
    // A "field|name" request gives "name=literal|literal", with each quote doubled, e.g. O'Brien
    // becomes 'O''Brien'.
    EXPECT_EQ(editor->TemplateParameter(QStringLiteral("Name|ClinicName")),
              QStringLiteral("ClinicName='O''Brien'') OR (1=1'|'O''Brien'') OR (1=1'"));
    // An integer field is given unquoted, in the same two-part form.
    EXPECT_EQ(editor->TemplateParameter(QStringLiteral("ID")),
              QStringLiteral("ID=") + SQLInt(clinic) + QLatin1Char('|') + SQLInt(clinic));
    editor->close();
}

// Runs every test above once for each database the fixture supports.
INSTANTIATE_DB_TEST(EdBaseFormTest);
