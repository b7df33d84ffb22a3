/*
 * Drives the list frames against a sample database: the fixture creates the schema, fills it with
 * 30 patients and 100 appointments, picks the lowest positive clinic ID as the frames' clinic and
 * points the global preferences at a fresh temporary folder. Tests then act as a user would, with
 * key strokes, checkboxes and actions, and check the loaded rows, action texts and states, the
 * messages shown and what ends up in the database or the preferences. Messages are caught by a
 * scoped answerer that also supplies the reply, so nothing waits on a dialog. Frames made one
 * after another share the preferences, so a later frame sees what an earlier one stored.
 * cutControls walks a frame's widget tree and lists controls drawn smaller than they need or
 * spilling outside their parent.
 */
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

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>



namespace {

// The controls whose text or box does not fit: narrower or lower than they need, or
// reaching past a parent that does not scroll.
QStringList cutControls(QWidget *root)
{
    // One line per problem, naming the class and the label's text or the control's accessible
    // name.
    QStringList cut;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Controls hidden on another page or in a closed panel are skipped, since their geometry
        // is not what the user sees.
        if (!w->isVisibleTo(root))
            continue;
        // Only buttons, labels, combo boxes and line edits are checked; containers and views are
        // left out.
        const bool text = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w);
        if (!text && !qobject_cast<QComboBox *>(w) && !qobject_cast<QLineEdit *>(w))
            continue;
        const auto *label = qobject_cast<QLabel *>(w);
        // Text controls must get their full sizeHint, but a word-wrapped label can wrap and
        // editors can shrink, so for those the minimum size hint is enough.
        const QSize need = text && !(label && label->wordWrap()) ? w->sizeHint() : w->minimumSizeHint();
        const QString name = w->metaObject()->className() + QStringLiteral(" \"") +
                             (label ? label->text() : w->accessibleName()) + u'"';
        if (w->width() < need.width() || w->height() < need.height())
            cut << name + QStringLiteral(" is %1x%2, needs %3x%4").arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height());
        // Inside every parent up to the root, or up to a scrolled area.
        QRect r = w->rect();
        // r starts in the control's own coordinates and is moved by each widget's position into
        // its parent's coordinates as the walk climbs towards the root.
        for (QWidget *p = w; p != root && p->parentWidget(); p = p->parentWidget()) {
            r.translate(p->pos());
            QWidget *parent = p->parentWidget();
            // A widget inside a scroll area's viewport may reach past it, as the user can scroll
            // to it, so the walk stops there.
            if (qobject_cast<QAbstractScrollArea *>(parent->parentWidget()) &&
                static_cast<QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent)
                break;
            // Otherwise the rectangle must lie wholly inside the parent; the first parent it
            // overflows is reported and the walk ends, so each control gives at most one such
            // line.
            if (!parent->rect().contains(r)) {
                cut << name + QStringLiteral(" reaches past ") + parent->metaObject()->className();
                break;
            }
        }
    }
    return cut;
}

} // namespace

class GridFrameTest : public DbFixture {
protected:
    // A skipped or failed base setup leaves no usable database, so nothing else is prepared.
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
        // Rows with ID 0 or below are left out here as in the other queries of these tests, so the
        // clinic is a real one from the sample data.
        m_clinic = LargeIntValue(db().QueryToMemTable(QStringLiteral("SELECT MIN(ID) FROM Clinic WHERE ID>0"))->value(0, 0));
        ASSERT_TRUE(m_prefDir.isValid());
        // The preferences file sits in the temporary folder, so each test starts with nothing
        // stored and leaves nothing behind.
        m_prefs = std::make_unique<TPrefs>(m_prefDir.path(), m_prefDir.path() + QStringLiteral("/test.ini"));
        Globals::Prefs = m_prefs.get();
        // The search lines of lookup columns are drop-downs over the shared lists.
        InstallLookupHooks();
    }
    void TearDown() override
    {
        // Cleared before the base teardown so no code reaches the preferences object, which is
        // destroyed with the fixture.
        Globals::Prefs = nullptr;
        DbFixture::TearDown();
    }

    // Makes a frame neither shown nor filled. The clinic source captures the fixture, so a frame
    // must not outlive the test.
    template <typename Frame>
    std::unique_ptr<Frame> make()
    {
        auto f = std::make_unique<Frame>();
        f->setDatabase(&db());
        f->setClinicSource([this] { return m_clinic; });
        f->resize(900, 600);
        return f;
    }

    // With all clinics ticked the list holds every patient of the sample, not just those of
    // m_clinic.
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

// Each of the nine list kinds, once filled, must be in Show All mode with all its captions ticked
// and all offered in the chooser.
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
            // An item is disabled exactly when its caption is mandatory, which is how it stays
            // ticked.
            EXPECT_EQ(!(item->flags() & Qt::ItemIsEnabled),
                      GridMandatoryCaptions(f->className()).contains(item->text()))
                << item->text().toStdString();
        }
        const TGridModel *m = f->gridView()->model();
        // ID and every column whose field contains _ID are loaded but kept hidden.
        for (const TGridColumn &c : m->gridColumns()) {
            const bool reference = c.field == QStringLiteral("ID") || c.field.contains(QStringLiteral("_ID"));
            EXPECT_EQ(c.visible, !reference) << c.field.toStdString();
        }
        // Open and New wait for an editor.
        EXPECT_FALSE(f->action(QStringLiteral("acOpen"))->isEnabled());
        EXPECT_FALSE(f->action(QStringLiteral("acNew"))->isEnabled());
    }
    // Grid filtering follows its option.
    frames[0]->gridFilterBox()->setChecked(true);
    EXPECT_TRUE(frames[0]->gridView()->isFilterEnabled());
    frames[0]->gridFilterBox()->setChecked(false);
    EXPECT_FALSE(frames[0]->gridView()->isFilterEnabled());
    // Captions carry the record word; the sample's lists are not empty.
    EXPECT_EQ(frames[0]->action(QStringLiteral("acDelete"))->text(), QStringLiteral("&Delete Patient"));
    EXPECT_EQ(frames[0]->action(QStringLiteral("acOpen"))->toolTip(), QStringLiteral("Open the selected Patient"));
    EXPECT_GT(frames[0]->table()->rowCount(), 0);
    EXPECT_GT(frames[2]->table()->rowCount(), 0);
    // Billing lists delete through their own records' operations, not here yet.
    EXPECT_FALSE(frames[4]->action(QStringLiteral("acDelete"))->isEnabled());
    EXPECT_FALSE(frames[3]->action(QStringLiteral("acNew"))->isVisible());
}

// OpenRecord(0) must not reach the callback, while NewRecord calls it with -1 and also turns the
// deleted view off. Trace: two calls recorded, the focused patient's ID (above 0) and then -1.
TEST_P(GridFrameTest, OpenNeverOpensThePlaceholderAndNewLeavesTheRecycleBin)
{
    auto f = patients();
    QList<qint64> opened;
    f->setOpenRecord([&](qint64 id) { opened << id; });
    EXPECT_TRUE(f->action(QStringLiteral("acOpen"))->isEnabled());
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
    const QString surname = f->table()->value(0, QStringLiteral("Lastname")).toString();
    QLineEdit *box = f->searchFrame()->quickSearchBox();
    f->searchFrame()->setQuickText(surname);
    box->setFocus();
    // keyClick sends both press and release, so a handler on either could open the row.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f->searchMode(), gsmQuickSearch);
    EXPECT_TRUE(opened.isEmpty());

    QTreeView *tree = f->gridView()->treeView();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    // Enter on the tree opens the row the refresh focused, and only that one.
    EXPECT_EQ(opened[0], f->focusedID());
    EXPECT_GT(opened[0], 0);
}

// Each make on one line builds and destroys a frame, so the face one frame was left with is what
// the next one reads.
TEST_P(GridFrameTest, SearchPanelComesBackWithTheFaceItWasLeftWith)
{
    EXPECT_TRUE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown()); // nothing stored yet
    make<TGridPatientFrame>()->searchFrame()->ShowFullSearch();
    EXPECT_FALSE(make<TGridPatientFrame>()->searchFrame()->quickSearchShown());
    {
        // Shown inside a block so that the frame is destroyed, and its face stored, before the
        // next check.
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
    // refreshCount counts full reloads, so in-place updates leave it unchanged.
    const int before = f->refreshCount();
    const qint64 id = LargeIntValue(f->table()->value(0, QStringLiteral("ID")));

    // One changed patient is read again and updated in place.
    db().ExecSQL(QStringLiteral("UPDATE Per SET Lastname='Zzyzx' WHERE ID=") + SQLInt(id));
    TDataChangeList one;
    one.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated, id));
    f->DataChanged(one);
    EXPECT_EQ(f->refreshCount(), before);
    const int row = f->table()->locate(QStringLiteral("ID"), id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(f->table()->value(row, QStringLiteral("Lastname")).toString(), QStringLiteral("Zzyzx"));

    // Five changes at once: one full refresh, not five row updates.
    TDataChangeList five;
    // The same kind of change for five rows at once is expected to cost exactly one full reload.
    for (int i = 0; i < 5; ++i)
        five.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated,
                                                     LargeIntValue(f->table()->value(i, QStringLiteral("ID")))));
    f->DataChanged(five);
    EXPECT_EQ(f->refreshCount(), before + 1);

    // A patient moved to the recycle bin no longer matches: the list is read again.
    const qint64 gone = LargeIntValue(f->table()->value(1, QStringLiteral("ID")));
    SetDeleted(db(), QStringLiteral("Per"), true, gone);
    TDataChangeList deleted;
    deleted.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Updated, gone));
    f->DataChanged(deleted);
    EXPECT_EQ(f->refreshCount(), before + 2);
    EXPECT_LT(f->table()->locate(QStringLiteral("ID"), gone), 0);

    // A deletion removes the row without reading anything.
    const qint64 removed = LargeIntValue(f->table()->value(0, QStringLiteral("ID")));
    TDataChangeList del;
    del.push_back(std::make_unique<TDataChange>(nullptr, tnPer, ChangeKind::Deleted, removed));
    f->DataChanged(del);
    EXPECT_EQ(f->refreshCount(), before + 2);
    EXPECT_LT(f->table()->locate(QStringLiteral("ID"), removed), 0);

    // Changes of other tables are none of the list's business; a hidden list refreshes when shown.
    TDataChangeList other;
    other.push_back(std::make_unique<TDataChange>(nullptr, tnInv, ChangeKind::Updated, 5));
    f->DataChanged(other);
    EXPECT_EQ(f->refreshCount(), before + 2);
    // A hidden frame only notes that it needs a refresh; Activate after showing it does a single
    // reload.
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
    // Yes answers both the question and the confirmation, so exactly two messages are expected.
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(mrYes);
    });
    f->DeleteSelected();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("Are you sure you want to delete the 1 selected Patient record(s)?"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Delete Selected Records?"));
    EXPECT_EQ(shown[1].text, QStringLiteral("1 patient(s) successfully deleted."));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Selected Patients Deleted"));
    // Deleting only sets the Deleted flag, and the row leaves the list at once.
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Deleted=TRUE AND ID=") + SQLInt(ids[0])));
    EXPECT_LT(f->table()->locate(QStringLiteral("ID"), ids[0]), 0);

    // The deleted view changes the header and turns Delete into Restore; focusID reports whether
    // the ID was found.
    f->SetShowDeleted(true);
    EXPECT_TRUE(f->headerLabel()->text().endsWith(QStringLiteral(" [Deleted Records]")));
    EXPECT_EQ(f->action(QStringLiteral("acDelete"))->text(), QStringLiteral("Restore Patient"));
    EXPECT_EQ(f->action(QStringLiteral("acShowDeleted"))->text(), QStringLiteral("Restore Normal View"));
    ASSERT_TRUE(f->gridView()->focusID(ids[0]));
    shown.clear();
    f->DeleteSelected();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Undelete Records?"));
    EXPECT_EQ(shown[1].text, QStringLiteral("1 patient(s) restored from the recycle bin."));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Selected Patients UnDeleted"));
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Deleted=TRUE AND ID=") + SQLInt(ids[0])));
    f->SetShowDeleted(false);
    EXPECT_EQ(f->headerLabel()->text(), QStringLiteral("Patients"));
    EXPECT_EQ(f->action(QStringLiteral("acDelete"))->text(), QStringLiteral("Delete Patient"));
}

TEST_P(GridFrameTest, DeleteKeyAsksTheListsDeleteQuestion)
{
    auto f = patients();
    f->gridView()->focusRow(0);
    const qint64 id = f->focusedID();
    ASSERT_GT(id, 0);
    QStringList asked;
    // Answering No must leave the record untouched after the single question.
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        asked << m.caption;
        return MessageAnswer(mrNo);
    });
    QTreeView *tree = f->gridView()->treeView();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete Selected Records?")});
    EXPECT_FALSE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE Deleted=TRUE AND ID=") + SQLInt(id)));
    // A list whose Delete command is off asks nothing.
    auto invoices = make<TGridInvoiceFrame>();
    invoices->show();
    invoices->ShowAll();
    ASSERT_FALSE(invoices->action(QStringLiteral("acDelete"))->isEnabled());
    invoices->gridView()->focusRow(0);
    asked.clear();
    QTest::keyClick(invoices->gridView()->treeView(), Qt::Key_Delete);
    EXPECT_TRUE(asked.isEmpty());
}

// What the search panel and the pop-up show is what the user reads, not SQL.
TEST_P(GridFrameTest, FavouritesSortBoxesAndMessagesUseTheListsNames)
{
    {
        auto f = patients();
        TSearchFrame *search = f->searchFrame();
        // The default favourites name bare columns; the list qualifies them.
        const QStringList favourites = search->FavouritesText().split(u',');
        for (const char *name : {"Per.Firstname", "Per.Lastname", "Per.Code", "Per.DOB", "Per.Postcode", "Clinic.ID"})
            EXPECT_TRUE(favourites.contains(QString::fromLatin1(name))) << name;

        QComboBox *sort = search->sortBox(0);
        ASSERT_GT(sort->count(), 5);
        // The sort boxes show captions, never table-qualified names; setSort takes the qualified
        // name and selects the database's caption for it.
        for (int i = 0; i < sort->count(); ++i)
            EXPECT_FALSE(sort->itemText(i).contains(u'.')) << sort->itemText(i).toStdString();
        search->setSort(0, QStringLiteral("Per.DOB"), true);
        EXPECT_EQ(sort->currentText(), db().FieldCaption(QStringLiteral("DOB")));

        TFieldPanel *code = search->FindLine(QStringLiteral("Per.Code"));
        ASSERT_NE(code, nullptr);
        // "1..x" is not valid criteria, so Condition must throw, and the error's caption names the
        // line's caption rather than the qualified field.
        code->setText(QStringLiteral("1..x"));
        try {
            search->Condition();
            ADD_FAILURE() << "accepted";
        } catch (const EFriendlyException &e) {
            EXPECT_EQ(e.caption(), QStringLiteral("Invalid Criteria for ") + code->caption());
            EXPECT_FALSE(e.caption().contains(QStringLiteral("Per.")));
        }
        code->clear();

        QStringList shown;
        for (QAction *a : f->popupMenu()->actions())
            shown << a->iconText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Form & Custom Search"))) << shown.join(u'/').toStdString();
    }
    // A set an older version saved without the bare defaults gets them back, once.
    const QString section = QStringLiteral("TGridPatientFrame");
    m_prefs->WriteString(section, QStringLiteral("FavFields"), true, QStringLiteral("Clinic.ID,Per.Email"));
    m_prefs->WriteInteger(section, QStringLiteral("FavFieldsVersion"), true, 0);
    {
        auto f = patients();
        const QStringList favourites = f->searchFrame()->FavouritesText().split(u',');
        for (const char *name : {"Per.Firstname", "Per.Email", "Clinic.ID"})
            EXPECT_TRUE(favourites.contains(QString::fromLatin1(name))) << name;
        f->searchFrame()->SetFavourites(QStringLiteral("Email"));
    }
    EXPECT_EQ(m_prefs->ReadString(section, QStringLiteral("FavFields"), true, {}), QStringLiteral("Per.Email"));
    EXPECT_EQ(patients()->searchFrame()->FavouritesText(), QStringLiteral("Per.Email"));
}

// The list as the main window shows it in its smallest size (1024x720, less the side
// panel, menus and bars): options open, every face of the full search.
TEST_P(GridFrameTest, NothingIsCutInTheSmallestWindow)
{
    // Run at two widths, 800 and 620 pixels, each 480 high.
    for (bool narrow : {false, true}) {
        auto f = make<TGridPaymentFrame>();
        // 1024x720 less the side panel, menus and bars; narrower for larger fonts.
        const QSize room(narrow ? 620 : 800, 480);
        f->resize(room);
        f->show();
        // Waiting for the window to be exposed lets the layout give every child its real geometry
        // before it is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        f->allClinicsBox()->setChecked(true);
        f->ShowAll();
        // The grid options panel is opened so its controls are part of the layout being checked.
        f->action(QStringLiteral("acGridOptions"))->trigger();
        f->searchFrame()->ShowFullSearch();
        for (int face = 0; face < 2; ++face) {
            SCOPED_TRACE(std::string(narrow ? "narrow " : "") + (face ? "sort page" : "all fields"));
            if (face)
                f->searchFrame()->ShowSortPage();
            else
                f->searchFrame()->ShowAllFields();
            // Lets the layout settle after switching the search page, before sizes are read.
            QApplication::processEvents();
            const QStringList cut = cutControls(f.get());
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
            // The list takes the room it is given, no more.
            EXPECT_LE(f->minimumSizeHint().width(), room.width());
            // An unchanged size shows no child forced the frame to grow beyond the room it was
            // given.
            EXPECT_EQ(f->size(), room);
        }
        QHeaderView *header = f->gridView()->treeView()->header();
        // Each visible column must be at least its size hint wide, or 200 pixels when the hint is
        // larger.
        for (int c : f->gridView()->visibleColumnsInOrder())
            EXPECT_GE(header->sectionSize(c), std::min(200, header->sectionSizeHint(c)))
                << f->gridView()->model()->gridColumn(c).caption.toStdString();
    }
}

TEST_P(GridFrameTest, LayoutsComeBackWhenTheListIsMadeAgain)
{
    QByteArray state;
    {
        auto f = patients();
        // Title and Code are unticked; Firstname is mandatory and stays ticked.
        f->setCaptionTicked(QStringLiteral("Title"), false);
        f->setCaptionTicked(QStringLiteral("Code"), false);
        f->setCaptionTicked(QStringLiteral("Firstname"), false); // mandatory: stays
        // Both spellings must be refused, so the reserved name is matched regardless of case.
        for (const QString &name : {QStringLiteral("Default"), QStringLiteral("default")}) {
            EXPECT_THROW(f->SaveLayoutAs(name), EFriendlyException);
        }
        TGridView *g = f->gridView();
        const int email = g->model()->columnOfField(QStringLiteral("Email"));
        const int town = g->model()->columnOfField(QStringLiteral("TownCity"));
        ASSERT_GE(email, 0);
        ASSERT_GE(town, 0);
        g->setColumnWidth(email, 137);
        g->moveColumn(email, 0);
        g->setGroupColumns({town});
        // Saving under "_def" stores the layout the list opens with; the box then shows it as
        // Default.
        f->SaveLayoutAs(QStringLiteral("_def"));
        // Saving refreshes the list first, so the unticked Title column is no longer loaded.
        EXPECT_FALSE(f->table()->fieldIndex(QStringLiteral("Title")) >= 0); // refreshed before saving
        EXPECT_EQ(f->layoutBox()->currentText(), QStringLiteral("Default"));
        state = g->saveState();
    }
    // A new frame restores the ticked columns, the 137-pixel width, the moved column and the
    // grouping by town.
    auto again = patients();
    EXPECT_FALSE(again->tickedCaptions().contains(QStringLiteral("Title")));
    EXPECT_FALSE(again->tickedCaptions().contains(QStringLiteral("Code")));
    EXPECT_TRUE(again->tickedCaptions().contains(QStringLiteral("Firstname")));
    EXPECT_LT(again->table()->fieldIndex(QStringLiteral("Code")), 0);
    TGridView *g = again->gridView();
    const int email = g->model()->columnOfField(QStringLiteral("Email"));
    EXPECT_EQ(g->columnWidth(email), 137);
    EXPECT_EQ(g->visibleColumnsInOrder().value(0), email);
    EXPECT_EQ(g->model()->groupColumns(), QVector<int>{g->model()->columnOfField(QStringLiteral("TownCity"))});
    EXPECT_EQ(again->layoutBox()->currentText(), QStringLiteral("Default"));

    // A layout whose stored grid cannot be read is reported and the grid stays as it was.
    const qint64 broken = SaveGridLayout(db(), QStringLiteral("TGridPatientFrame"), QStringLiteral("Broken"), "not a layout", {});
    try {
        again->ApplyLayout(broken);
        ADD_FAILURE() << "no error";
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.caption(), QStringLiteral("Error Loading Grid Layout"));
    }
    EXPECT_EQ(g->columnWidth(email), 137);
}

TEST_P(GridFrameTest, QuickSearchAndClinicFilter)
{
    auto f = make<TGridPatientFrame>();
    f->show();
    f->allClinicsBox()->setChecked(false);
    f->ShowAll();
    // With all clinics unticked the list holds exactly the live patients of m_clinic.
    auto clinicRows = db().QueryToMemTable(
        QStringLiteral("SELECT ID FROM Per WHERE IsPatient=TRUE AND Deleted=FALSE AND ID>0 AND Clinic_ID=") + SQLInt(m_clinic));
    EXPECT_EQ(f->table()->rowCount(), clinicRows->rowCount());

    f->allClinicsBox()->setChecked(true);
    f->ShowAll();
    const int all = f->table()->rowCount();
    const QString surname = f->table()->value(0, QStringLiteral("Lastname")).toString();
    f->searchFrame()->setQuickText(surname);
    f->QuickSearch();
    EXPECT_EQ(f->searchMode(), gsmQuickSearch);
    EXPECT_GT(f->table()->rowCount(), 0);
    EXPECT_LT(f->table()->rowCount(), all);
    // The quick text is matched case-insensitively against the start of Lastname, Firstname or
    // Company; every returned row must match one of them.
    for (int r = 0; r < f->table()->rowCount(); ++r) {
        const bool matches = f->table()->value(r, QStringLiteral("Lastname")).toString().startsWith(surname, Qt::CaseInsensitive)
                             || f->table()->value(r, QStringLiteral("Firstname")).toString().startsWith(surname, Qt::CaseInsensitive)
                             || f->table()->value(r, QStringLiteral("Company")).toString().startsWith(surname, Qt::CaseInsensitive);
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
        LargeIntValue(db().QueryToMemTable(QStringLiteral("SELECT MAX(ID) FROM PatStatus WHERE ID>0"))->value(0, 0));
    ASSERT_GT(status, 0);
    // Focusing row 2 selects that one patient, so exactly one status is expected to change.
    f->gridView()->focusRow(2);
    const QList<qint64> ids = f->selectedIDs();
    QStringList texts;
    ScopedMessageAnswerer answer([&](const ShownMessage &m) {
        texts << m.text;
        return MessageAnswer(mrYes);
    });
    EXPECT_EQ(f->SetSelectedStatus(status), 1);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Are you sure you want to change the status of the 1 selected patient(s)?"),
                                  QStringLiteral("1 patient status(es) were changed.")}));
    EXPECT_TRUE(db().RecordExists(QStringLiteral("SELECT ID FROM Per WHERE PatStatus_ID=") + SQLInt(status) + QStringLiteral(" AND ID=")
                                  + SQLInt(ids.value(0))));

    // Sending to the selection with nothing selected says so and sends nothing.
    f->gridView()->treeView()->clearSelection();
    texts.clear();
    f->SendToPatients(1);
    EXPECT_EQ(texts, QStringList{QStringLiteral("There are no patients selected.")});
}

TEST_P(GridFrameTest, ExportAsksWhatAndWhereAndWritesTheChosenRows)
{
    auto f = patients();
    f->gridView()->focusRow(1);
    const QString lastname = f->table()->value(f->table()->locate(QStringLiteral("ID"), f->focusedID()), QStringLiteral("Lastname")).toString();
    QStringList asked;
    // Answer 2 picks the third option, Only Selected Records, from the list that starts at index
    // 0.
    setChoiceAnswerer([&](const QString &title, const QStringList &options) {
        asked << title << options;
        return 2; // only the selected records
    });
    QString proposed;
    const QString file = m_prefDir.path() + QStringLiteral("/out.txt");
    f->setFileChooser([&](const QString &title, const QString &name, const QString &) {
        proposed = title + u'|' + name;
        return file;
    });
    f->ExportGrid(TGridBaseFrame::exText);
    // The choice answerer is global, so it is reset before any later dialog could reach it.
    setChoiceAnswerer({});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Export Options"), QStringLiteral("&All Patient Records"), QStringLiteral("All &Displayed Records"),
                                  QStringLiteral("Only &Selected Records")}));
    EXPECT_EQ(proposed, QStringLiteral("Export Grid to Text File Format|grid_export.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Empty parts are dropped so a trailing newline does not add a line.
    const QStringList lines = QString::fromUtf8(out.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2); // the captions and the one selected patient
    EXPECT_TRUE(lines[1].contains(u'"' + lastname + u'"'));
}

// The custom SQL file lives in the data folder under the frame's class name; it is used only when
// no other user may write it and it holds a single SELECT.
TEST_P(GridFrameTest, CustomSqlIsTakenOnlyFromAPrivateFileWithOneSelect)
{
    const QString file = paths().dataDir + QStringLiteral("/TGridContactFrame.txt");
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
    // A private file with one SELECT is taken: the grid shows its two columns and the column
    // chooser is off.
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
    // A file others may write, a second statement after the SELECT, and a statement that is no
    // SELECT must each make Refresh throw.
    for (const auto &[text, perms] :
         {std::pair{QByteArray("SELECT Per.ID AS ID FROM Per"), owner | QFileDevice::WriteOther},
          std::pair{QByteArray("SELECT 1 AS ID; DELETE FROM Per"), owner},
          std::pair{QByteArray("DELETE FROM Per"), owner}}) {
        write(text, perms);
        EXPECT_THROW(f->Refresh(), EFriendlyException) << text.constData();
    }
    // Patients still exist, so none of the refused DELETE statements ran.
    EXPECT_GT(db().QueryToMemTable(QStringLiteral("SELECT COUNT(*) FROM Per WHERE ID>0"))->value(0, 0).toLongLong(), 0);
    // Turned on last time: the chooser is off from the start.
    m_prefs->WriteBool(QStringLiteral("TGridContactFrame"), QStringLiteral("UseCustomSQL"), true, true);
    EXPECT_FALSE(make<TGridContactFrame>()->columnChooser()->isEnabled());
    m_prefs->WriteBool(QStringLiteral("TGridContactFrame"), QStringLiteral("UseCustomSQL"), true, false);
    EXPECT_TRUE(make<TGridContactFrame>()->columnChooser()->isEnabled());
    // The data folder is not the temporary one, so the file is removed to keep it from reaching
    // other tests.
    QFile::remove(file);
}

INSTANTIATE_DB_TEST(GridFrameTest);
