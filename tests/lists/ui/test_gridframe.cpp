#include "support/dbfixture.h"

#include "base/exceptions.h"
#include "base/prefs.h"
#include "billing/ui/billinglistframes.h"
#include "clinical/ui/caselistframe.h"
#include "data/datachange.h"
#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "data/tablenumbers.h"
#include "lists/gridlayouts.h"
#include "lists/ui/choicedialog.h"
#include "lists/ui/gridmodel.h"
#include "lists/ui/gridview.h"
#include "lists/ui/searchframe.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "patients/ui/personlistframes.h"
#include "platform/paths.h"
#include "records/personops.h"
#include "shell/ui/globals.h"
#include "shell/ui/lookuphooks.h"
#include "shell/ui/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;


class GridFrameTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateDatabaseSchema(db(), QString::fromLatin1(kSampleDatabaseName));
        SampleOptions o;
        o.patients = 30;
        o.appointments = 100;
        FillSampleDatabase(db(), o);
        m_clinic = LargeIntValue(db().QueryToMemTable(u"SELECT MIN(ID) FROM Clinic WHERE ID>0"_s)->value(0, 0));
        ASSERT_TRUE(m_prefDir.isValid());
        m_prefs = std::make_unique<TPrefs>(m_prefDir.path(), m_prefDir.path() + u"/test.ini"_s);
        Globals::Prefs = m_prefs.get();
        // The search lines of lookup columns are drop-downs over the shared lists.
        InstallLookupHooks();
    }
    void TearDown() override
    {
        Globals::Prefs = nullptr;
        DbFixture::TearDown();
    }

    template <typename Frame>
    std::unique_ptr<Frame> make()
    {
        auto f = std::make_unique<Frame>();
        f->setDatabase(&db());
        f->setClinicSource([this] { return m_clinic; });
        f->resize(900, 600);
        return f;
    }

    std::unique_ptr<TGridPatientFrame> patients()
    {
        auto f = make<TGridPatientFrame>();
        f->allClinicsBox()->setChecked(true);
        f->show();
        f->ShowAll();
        return f;
    }

    qint64 m_clinic = 0;
    QTemporaryDir m_prefDir;
    std::unique_ptr<TPrefs> m_prefs;
};

TEST_P(GridFrameTest, EveryListOpensWithItsDefaultColumns)
{
    std::vector<std::unique_ptr<TGridBaseFrame>> frames;
    frames.push_back(make<TGridPatientFrame>());
    frames.push_back(make<TGridContactFrame>());
    frames.push_back(make<TGridStaffFrame>());
    frames.push_back(make<TGridCaseFrame>());
    frames.push_back(make<TGridInvoiceFrame>());
    frames.push_back(make<TGridPaymentFrame>());
    frames.push_back(make<TGridRefundFrame>());
    frames.push_back(make<TGridItemFrame>());
    frames.push_back(make<TGridPOFrame>());
    for (auto &f : frames) {
        SCOPED_TRACE(f->className().toStdString());
        f->ShowAll();
        EXPECT_EQ(f->searchMode(), gsmShowAll);
        EXPECT_EQ(f->tickedCaptions(), GridAllCaptions(f->className()));
        EXPECT_EQ(f->columnChooser()->count(), GridAllCaptions(f->className()).size());
        // Mandatory items are ticked and cannot be unticked.
        for (int i = 0; i < f->columnChooser()->count(); ++i) {
            QListWidgetItem *item = f->columnChooser()->item(i);
            EXPECT_EQ(!(item->flags() & Qt::ItemIsEnabled),
                      GridMandatoryCaptions(f->className()).contains(item->text()))
                << item->text().toStdString();
        }
        const TGridModel *m = f->gridView()->model();
        for (const TGridColumn &c : m->gridColumns()) {
            const bool reference = c.field == u"ID"_s || c.field.contains(u"_ID"_s);
            EXPECT_EQ(c.visible, !reference) << c.field.toStdString();
        }
        // Open and New wait for an editor.
        EXPECT_FALSE(f->action(u"acOpen"_s)->isEnabled());
        EXPECT_FALSE(f->action(u"acNew"_s)->isEnabled());
    }
    // Grid filtering follows its option.
    frames[0]->gridFilterBox()->setChecked(true);
    EXPECT_TRUE(frames[0]->gridView()->isFilterEnabled());
    frames[0]->gridFilterBox()->setChecked(false);
    EXPECT_FALSE(frames[0]->gridView()->isFilterEnabled());
    // Captions carry the record word; the sample's lists are not empty.
    EXPECT_EQ(frames[0]->action(u"acDelete"_s)->text(), u"&Delete Patient"_s);
    EXPECT_EQ(frames[0]->action(u"acOpen"_s)->toolTip(), u"Open the selected Patient"_s);
    EXPECT_GT(frames[0]->table()->rowCount(), 0);
    EXPECT_GT(frames[2]->table()->rowCount(), 0);
    // Billing lists delete through their own records' operations, not here yet.
    EXPECT_FALSE(frames[4]->action(u"acDelete"_s)->isEnabled());
    EXPECT_FALSE(frames[3]->action(u"acNew"_s)->isVisible());
}

TEST_P(GridFrameTest, OpenNeverOpensThePlaceholderAndNewLeavesTheRecycleBin)
{
    auto f = patients();
    QList<qint64> opened;
    f->setOpenRecord([&](qint64 id) { opened << id; });
    EXPECT_TRUE(f->action(u"acOpen"_s)->isEnabled());
    f->OpenRecord(0);
    f->OpenRecord(f->focusedID());
    f->SetShowDeleted(true);
    f->NewRecord();
    EXPECT_FALSE(f->showDeleted());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_GT(opened[0], 0);
    EXPECT_EQ(opened[1], -1);
}

// Enter in the quick-search box searches; the same key stroke must not also open the
// row the refresh focused. Enter on the list itself opens that row.
TEST_P(GridFrameTest, EnterInTheQuickBoxSearchesWithoutOpening)
{
    auto f = patients();
    QList<qint64> opened;
    f->setOpenRecord([&](qint64 id) { opened << id; });
    const QString surname = f->table()->value(0, u"Lastname"_s).toString();
    QLineEdit *box = f->searchFrame()->quickSearchBox();
    f->searchFrame()->setQuickText(surname);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f->searchMode(), gsmQuickSearch);
    EXPECT_TRUE(opened.isEmpty());

    QTreeView *tree = f->gridView()->treeView();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], f->focusedID());
    EXPECT_GT(opened[0], 0);
}

TEST_P(GridFrameTest, SearchPanelComesBackWithTheFaceItWasLeftWith)
{
    EXPECT_TRUE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown()); // nothing stored yet
    make<TGridPatientFrame>()->searchFrame()->ShowFullSearch();
    EXPECT_FALSE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown());
    {
        auto f = make<TGridPatientFrame>();
        f->show();
        f->searchFrame()->ShowQuickSearch();
    }
    EXPECT_TRUE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown());
    // Each list keeps its own.
    make<TGridContactFrame>()->searchFrame()->ShowFullSearch();
    EXPECT_TRUE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown());
}

TEST_P(GridFrameTest, ChangesAreAppliedInPlaceOrByOneRefresh)
{
    auto f = patients();
    ASSERT_GT(f->table()->rowCount(), 3);
    const int before = f->refreshCount();
    const qint64 id = LargeIntValue(f->table()->value(0, u"ID"_s));

    // One changed patient is read again and updated in place.
    db().ExecSQL(u"UPDATE Per SET Lastname='Zzyzx' WHERE ID="_s + SQLInt(id));
    TDataChangeList one;
    one.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated, id));
    f->DataChanged(one);
    EXPECT_EQ(f->refreshCount(), before);
    const int row = f->table()->locate(u"ID"_s, id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(f->table()->value(row, u"Lastname"_s).toString(), u"Zzyzx"_s);

    // Five changes at once: one full refresh, not five row updates.
    TDataChangeList five;
    for (int i = 0; i < 5; ++i)
        five.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated,
                                                     LargeIntValue(f->table()->value(i, u"ID"_s))));
    f->DataChanged(five);
    EXPECT_EQ(f->refreshCount(), before + 1);

    // A patient moved to the recycle bin no longer matches: the list is read again.
    const qint64 gone = LargeIntValue(f->table()->value(1, u"ID"_s));
    SetDeleted(db(), u"Per"_s, true, gone);
    TDataChangeList deleted;
    deleted.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated, gone));
    f->DataChanged(deleted);
    EXPECT_EQ(f->refreshCount(), before + 2);
    EXPECT_LT(f->table()->locate(u"ID"_s, gone), 0);

    // A deletion removes the row without reading anything.
    const qint64 removed = LargeIntValue(f->table()->value(0, u"ID"_s));
    TDataChangeList del;
    del.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Deleted, removed));
    f->DataChanged(del);
    EXPECT_EQ(f->refreshCount(), before + 2);
    EXPECT_LT(f->table()->locate(u"ID"_s, removed), 0);

    // Changes of other tables are none of the list's business; a hidden list refreshes when shown.
    TDataChangeList other;
    other.push_back(std::make_unique<TDataChange>(nullptr, tnInv, ChangeKind::Updated, 5));
    f->DataChanged(other);
    EXPECT_EQ(f->refreshCount(), before + 2);
    f->hide();
    f->DataChanged(one);
    EXPECT_TRUE(f->needsRefresh());
    f->show();
    f->Activate();
    EXPECT_EQ(f->refreshCount(), before + 3);
}

TEST_P(GridFrameTest, DeleteAndRestoreThroughTheRecycleBin)
{
    auto f = patients();
    f->gridView()->focusRow(0);
    const QList<qint64> ids = f->selectedIDs();
    ASSERT_EQ(ids.size(), 1);
    QList<ShownMessage> shown;
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(mrYes);
    });
    f->DeleteSelected();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, u"Are you sure you want to delete the 1 selected Patient record(s)?"_s);
    EXPECT_EQ(shown[0].caption, u"Delete Selected Records?"_s);
    EXPECT_EQ(shown[1].text, u"1 patient(s) successfully deleted."_s);
    EXPECT_EQ(shown[1].caption, u"Selected Patients Deleted"_s);
    EXPECT_TRUE(db().RecordExists(u"SELECT ID FROM Per WHERE Deleted=TRUE AND ID="_s + SQLInt(ids[0])));
    EXPECT_LT(f->table()->locate(u"ID"_s, ids[0]), 0);

    f->SetShowDeleted(true);
    EXPECT_TRUE(f->headerLabel()->text().endsWith(u" [Deleted Records]"_s));
    EXPECT_EQ(f->action(u"acDelete"_s)->text(), u"Restore Patient"_s);
    EXPECT_EQ(f->action(u"acShowDeleted"_s)->text(), u"Restore Normal View"_s);
    ASSERT_TRUE(f->gridView()->focusID(ids[0]));
    shown.clear();
    f->DeleteSelected();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].caption, u"Undelete Records?"_s);
    EXPECT_EQ(shown[1].text, u"1 patient(s) restored from the recycle bin."_s);
    EXPECT_EQ(shown[1].caption, u"Selected Patients UnDeleted"_s);
    EXPECT_FALSE(db().RecordExists(u"SELECT ID FROM Per WHERE Deleted=TRUE AND ID="_s + SQLInt(ids[0])));
    f->SetShowDeleted(false);
    EXPECT_EQ(f->headerLabel()->text(), u"Patients"_s);
    EXPECT_EQ(f->action(u"acDelete"_s)->text(), u"Delete Patient"_s);
}

TEST_P(GridFrameTest, LayoutsComeBackWhenTheListIsMadeAgain)
{
    QByteArray state;
    {
        auto f = patients();
        f->setCaptionTicked(u"Title"_s, false);
        f->setCaptionTicked(u"Code"_s, false);
        f->setCaptionTicked(u"Firstname"_s, false); // mandatory: stays
        for (const QString &name : {u"Default"_s, u"default"_s}) {
            EXPECT_THROW(f->SaveLayoutAs(name), EFriendlyException);
        }
        TGridView *g = f->gridView();
        const int email = g->model()->columnOfField(u"Email"_s);
        const int town = g->model()->columnOfField(u"TownCity"_s);
        ASSERT_GE(email, 0);
        ASSERT_GE(town, 0);
        g->setColumnWidth(email, 137);
        g->moveColumn(email, 0);
        g->setGroupColumns({town});
        f->SaveLayoutAs(u"_def"_s);
        EXPECT_FALSE(f->table()->fieldIndex(u"Title"_s) >= 0); // refreshed before saving
        EXPECT_EQ(f->layoutBox()->currentText(), u"Default"_s);
        state = g->saveState();
    }
    auto again = patients();
    EXPECT_FALSE(again->tickedCaptions().contains(u"Title"_s));
    EXPECT_FALSE(again->tickedCaptions().contains(u"Code"_s));
    EXPECT_TRUE(again->tickedCaptions().contains(u"Firstname"_s));
    EXPECT_LT(again->table()->fieldIndex(u"Code"_s), 0);
    TGridView *g = again->gridView();
    const int email = g->model()->columnOfField(u"Email"_s);
    EXPECT_EQ(g->columnWidth(email), 137);
    EXPECT_EQ(g->visibleColumnsInOrder().value(0), email);
    EXPECT_EQ(g->model()->groupColumns(), QVector<int>{g->model()->columnOfField(u"TownCity"_s)});
    EXPECT_EQ(again->layoutBox()->currentText(), u"Default"_s);

    // A layout whose stored grid cannot be read is reported and the grid stays as it was.
    const qint64 broken = SaveGridLayout(db(), u"TGridPatientFrame"_s, u"Broken"_s, "not a layout", {});
    try {
        again->ApplyLayout(broken);
        ADD_FAILURE() << "no error";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), u"Error Loading Grid Layout"_s);
    }
    EXPECT_EQ(g->columnWidth(email), 137);
}

TEST_P(GridFrameTest, QuickSearchAndClinicFilter)
{
    auto f = make<TGridPatientFrame>();
    f->show();
    f->allClinicsBox()->setChecked(false);
    f->ShowAll();
    auto clinicRows = db().QueryToMemTable(
        u"SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 AND Clinic_ID="_s + SQLInt(m_clinic));
    EXPECT_EQ(f->table()->rowCount(), clinicRows->rowCount());

    f->allClinicsBox()->setChecked(true);
    f->ShowAll();
    const int all = f->table()->rowCount();
    const QString surname = f->table()->value(0, u"Lastname"_s).toString();
    f->searchFrame()->setQuickText(surname);
    f->QuickSearch();
    EXPECT_EQ(f->searchMode(), gsmQuickSearch);
    EXPECT_GT(f->table()->rowCount(), 0);
    EXPECT_LT(f->table()->rowCount(), all);
    for (int r = 0; r < f->table()->rowCount(); ++r) {
        const bool matches = f->table()->value(r, u"Lastname"_s).toString().startsWith(surname, Qt::CaseInsensitive)
                             || f->table()->value(r, u"Firstname"_s).toString().startsWith(surname, Qt::CaseInsensitive)
                             || f->table()->value(r, u"Company"_s).toString().startsWith(surname, Qt::CaseInsensitive);
        EXPECT_TRUE(matches);
    }
    // An empty box shows all instead.
    f->searchFrame()->setQuickText(QString());
    f->QuickSearch();
    EXPECT_EQ(f->searchMode(), gsmShowAll);
    EXPECT_EQ(f->table()->rowCount(), all);
}

TEST_P(GridFrameTest, SetStatusOfSelectedPatients)
{
    auto f = patients();
    const qint64 status =
        LargeIntValue(db().QueryToMemTable(u"SELECT MAX(ID) FROM PatStatus WHERE ID>0"_s)->value(0, 0));
    ASSERT_GT(status, 0);
    f->gridView()->focusRow(2);
    const QList<qint64> ids = f->selectedIDs();
    QStringList texts;
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        texts << m.text;
        return MessageAnswer(mrYes);
    });
    EXPECT_EQ(f->SetSelectedStatus(status), 1);
    EXPECT_EQ(texts, (QStringList{u"Are you sure you want to change the status of the 1 selected patient(s)?"_s,
                                  u"1 patient status(es) were changed."_s}));
    EXPECT_TRUE(db().RecordExists(u"SELECT ID FROM Per WHERE PatStatus_ID="_s + SQLInt(status) + u" AND ID="_s
                                  + SQLInt(ids.value(0))));

    // Sending to the selection with nothing selected says so and sends nothing.
    f->gridView()->treeView()->clearSelection();
    texts.clear();
    f->SendToPatients(1);
    EXPECT_EQ(texts, QStringList{u"There are no patients selected."_s});
}

TEST_P(GridFrameTest, ExportAsksWhatAndWhereAndWritesTheChosenRows)
{
    auto f = patients();
    f->gridView()->focusRow(1);
    const QString lastname = f->table()->value(f->table()->locate(u"ID"_s, f->focusedID()), u"Lastname"_s).toString();
    QStringList asked;
    setChoiceAnswerer([&](const QString &title, const QStringList &options) {
        asked << title << options;
        return 2; // only the selected records
    });
    QString proposed;
    const QString file = m_prefDir.path() + u"/out.txt"_s;
    f->setFileChooser([&](const QString &title, const QString &name, const QString &) {
        proposed = title + u'|' + name;
        return file;
    });
    f->ExportGrid(TGridBaseFrame::exText);
    setChoiceAnswerer({});
    EXPECT_EQ(asked, (QStringList{u"Export Options"_s, u"&All Patient Records"_s, u"All &Displayed Records"_s,
                                  u"Only &Selected Records"_s}));
    EXPECT_EQ(proposed, u"Export Grid to Text File Format|grid_export.txt"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2); // the captions and the one selected patient
    EXPECT_TRUE(lines[1].contains(u'"' + lastname + u'"'));
}

TEST_P(GridFrameTest, CustomSqlIsTakenOnlyFromAPrivateFileWithOneSelect)
{
    const QString file = paths().dataDir + u"/TGridContactFrame.txt"_s;
    auto write = [&](const QByteArray &text, QFileDevice::Permissions perms) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        f.setPermissions(perms);
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    write("SELECT Per.ID AS ID, Per.Lastname AS Lastname FROM Per WHERE (Per.ID>0) AND (Per.IsContact=TRUE)", owner);
    auto f = make<TGridContactFrame>();
    ASSERT_FALSE(f->customSQLBox()->isHidden());
    f->ShowAll();
    f->customSQLBox()->setChecked(true);
    EXPECT_EQ(f->table()->columnCount(), 2);
    EXPECT_FALSE(f->columnChooser()->isEnabled());

    QStringList errors;
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        errors << m.caption;
        return MessageAnswer(mrOk);
    });
    for (const auto &[text, perms] :
         {std::pair{QByteArray("SELECT Per.ID AS ID FROM Per"), owner | QFileDevice::WriteOther},
          std::pair{QByteArray("SELECT 1 AS ID; DELETE FROM Per"), owner},
          std::pair{QByteArray("DELETE FROM Per"), owner}}) {
        write(text, perms);
        EXPECT_THROW(f->Refresh(), EFriendlyException) << text.constData();
    }
    EXPECT_GT(db().QueryToMemTable(u"SELECT COUNT(*) FROM Per WHERE ID>0"_s)->value(0, 0).toLongLong(), 0);
    QFile::remove(file);
}

INSTANTIATE_DB_TEST(GridFrameTest);
