/*
 * Checks TController against fake collaborators. FakeMain stands in for the main window and
 * records each call the controller makes on it. LogFrame views write every lifecycle hook into the
 * shared g_log, and FakeEditor is a record editor whose closing and loading can be made to fail.
 * Before each test the fixture puts the controller and its collaborators into Globals and
 * registers factories that keep a QPointer to every object they build, so a test can tell which
 * ones the controller freed. Many checks wait on settle() because the controller defers work to
 * the event loop.
 */
#include <gtest/gtest.h>

#include "base/errorlog.h"
#include "base/prefs.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/tablenumbers.h"
#include "platform/paths.h"
#include "session/access.h"
#include "session/viewtypes.h"
#include "shell/ui/application.h"
#include "shell/ui/balloonhint.h"
#include "shell/ui/baseform.h"
#include "shell/ui/baseframe.h"
#include "shell/ui/boundcontrol.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/messages.h"
#include "shell/ui/winerrorform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The main window as the controller sees it.
class FakeMain : public QWidget, public IMainWindow {
public:
    // The stacked widget is the panel the controller mounts views into, and the layout makes it
    // fill the window.
    FakeMain()
    {
        panel = new QStackedWidget(this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(panel);
    }
    QWidget *mainWidget() override { return this; }
    QStackedWidget *viewPanel() override { return panel; }
    // Keeps only the latest state, so a test can see that mounting the logon view turns the main
    // actions off and mounting a later view turns them back on.
    void enableMainActions(bool enabled) override { actionsEnabled = enabled; }
    void setBackForwardEnabled(bool b, bool f) override
    {
        back = b;
        forward = f;
    }
    // Counted so a test can check that each mount clears the common tasks once: two mounts give 2.
    void clearCommonTasks() override { ++tasksCleared; }
    void addToHistory(const QString &caption, int editorType, qint64 id) override
    {
        // Each entry reads "id|editorType|caption", so opening patient record 42 is expected to
        // give "42|2|Record 42".
        recent << QStringLiteral("%1|%2|%3").arg(id).arg(editorType).arg(caption);
    }

    QStackedWidget *panel;
    bool actionsEnabled = false;
    bool back = false;
    bool forward = false;
    int tasksCleared = 0;
    QStringList recent;
};

// One list shared by every LogFrame, so it holds the order of hooks across views. SetUp clears it
// before each test.
QStringList g_log;

// A view that writes every hook it receives into g_log.
class LogFrame : public TBaseFrame {
public:
    // Produces entries such as "Patients:SetParam=SEARCH": the view's name, the hook, then any
    // extra text.
    void note(const char *hook, const QString &extra = {})
    {
        g_log << QStringLiteral("%1:%2%3").arg(ViewName(viewType()), QString::fromLatin1(hook), extra);
    }
    // The '=' is always written, so an empty parameter is logged as "SetParam=", which keeps an
    // empty pass distinct from no call at all.
    void SetParam(const QString &p) override { note("SetParam", QLatin1Char('=') + p); }
    void Initialize() override { note("Initialize"); }
    void AfterShow() override { note("AfterShow"); }
    void Activate() override { note("Activate"); }
    void Deactivate() override { note("Deactivate"); }
    // batches gets the size of each delivered list. seen gets one "table/kind/id/copy-or-none"
    // entry per change, where "copy" means the change carries a record.
    void DataChanged(const TDataChangeList &changes) override
    {
        batches.append(int(changes.size()));
        for (const auto &c : changes) {
            seen << QStringLiteral("%1/%2/%3/%4")
                        .arg(c->tableNumber())
                        .arg(int(c->kind()))
                        .arg(c->id())
                        .arg(c->record() ? QStringLiteral("copy") : QStringLiteral("none"));
        }
        if (onChange) {
            // onChange is cleared before it runs, so the change it raises triggers no second
            // callback when that change is delivered later.
            auto f = std::exchange(onChange, {});
            f();
        }
    }
    void BeforeClinicChange() override { note("BeforeClinicChange"); }
    void AfterClinicChange() override { note("AfterClinicChange"); }

    QList<int> batches;
    QStringList seen;
    std::function<void()> onChange;
};

} // namespace

// A record editor that can refuse to close and fail to load.
class FakeEditor : public TBaseForm, public IRecordEditor {
    Q_OBJECT
public:
    // Built as an application-window kind of form. The line edit gives the editor a focusable
    // child.
    FakeEditor(int type, QWidget *owner)
        : TBaseForm(ApplicationWindow, owner), m_type(type)
    {
        edit = new QLineEdit(this);
        edit->setAccessibleName(QStringLiteral("Number"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
    }
    int EditorType() const override { return m_type; }
    qint64 RecordID() const override { return m_id; }
    void TakeRecord(const TBaseRec &record) override { m_id = record.GetID(); }
    // -1 stands for an unsaved new record. accept() turns it into a saved ID.
    void NewRecord() override { m_id = -1; }
    void Open(qint64 id) override
    {
        // Throws before m_id is set, so a failed load leaves the editor without a record, and the
        // controller is then expected to free it.
        if (failOpen)
            throw EAmbrovexError(QStringLiteral("TBaseRec.Load failed : Record Not Found"));
        m_id = id;
    }
    // This is the caption the controller passes to addToHistory.
    QString EditorCaption() const override { return QStringLiteral("Record ") + QString::number(m_id); }
    void EditorParam(const QString &p) override { params << p; }
    // Setting refuse makes the editor block a log-off or close-all.
    bool CanCloseForm() override { return !refuse; }
    void AfterShow() override { ++afterShows; }
    void DataChanged(const TDataChangeList &changes) override { batches.append(int(changes.size())); }
    void accept() override
    {
        // A new record gets ID 77 on save, which is what a modal ShowEditor call is expected to
        // return.
        if (m_id < 0)
            m_id = 77; // saved
        TBaseForm::accept();
    }

    // Static because the controller builds editors through the factories, so a test cannot reach
    // an instance before Open runs. SetUp resets it.
    static inline bool failOpen = false;
    QLineEdit *edit;
    bool refuse = false;
    int afterShows = 0;
    QStringList params;
    QList<int> batches;

private:
    int m_type;
    qint64 m_id = -1;
};

// A plain form that counts AfterShow calls, used to check that the hook runs once and to act as a
// modal dialog.
class ToolWindow : public TBaseForm {
    Q_OBJECT
public:
    using TBaseForm::TBaseForm;
    void AfterShow() override { ++afterShows; }
    int afterShows = 0;
};

namespace {

// Builds rows shaped like the Access table for staff 5, one row per resource with its read-only
// flag. IDs count up from 1 and Report_ID is always 0. The tests use resource 2 for full access,
// 100 plus a view type for views and 200 plus an editor type for editors.
TMemTable accessRows(const QList<std::pair<int, bool>> &resources)
{
    TMemTable t;
    t.setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                  {QStringLiteral("Staff_ID"), FieldKind::LargeInt},
                  {QStringLiteral("Resource"), FieldKind::Integer},
                  {QStringLiteral("Report_ID"), FieldKind::LargeInt},
                  {QStringLiteral("ReadOnly"), FieldKind::Boolean}});
    qint64 id = 1;
    for (const auto &[resource, readOnly] : resources)
        t.appendRow({QVariant(id++), QVariant(qint64(5)), QVariant(qint64(resource)), QVariant(qint64(0)),
                     QVariant(readOnly)});
    return t;
}

TBaseRec patientRecord(qint64 id)
{
    // The smallest patient record the controller needs: an ID and a Lastname field on table tnPer.
    TBaseRec r(QStringLiteral("TPer"), tnPer,
               {{QStringLiteral("ID"), RecFieldType::LargeInt}, {QStringLiteral("Lastname"), RecFieldType::String}});
    r.SetID(id);
    return r;
}

} // namespace

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        // A static member keeps its value between tests, so a previous failure could leak into the
        // next test without this reset.
        FakeEditor::failOpen = false;
        Globals::Work = &work;
        Globals::Access = &access;
        // No preferences by default. The test that needs them installs its own and removes them
        // again.
        Globals::Prefs = nullptr;
        access.AssignRows(5, accessRows({{2, false}})); // full access
        controller = std::make_unique<TController>();
        Globals::Controller = controller.get();
        // The log-off handler and terminator only count their calls, so neither a log-off nor a
        // shutdown leaves the test.
        controller->setMainWindow(&main);
        controller->setLogOffHandler([this] { ++logOffs; });
        controller->setTerminator([this] { ++terminations; });
        // Only these five view types are registered. Mounting any other type, such as vtReports,
        // must fail.
        for (int type : {vtLogon, vtHomePage, vtDiary, vtPatients, vtContacts}) {
            // Every view the controller builds is appended here, so frames.size() counts creations
            // and a null QPointer shows which views were freed.
            controller->RegisterViewType(type, [this] {
                auto *f = new LogFrame;
                frames << f;
                return f;
            });
        }
        // Only the patient and invoice editors are registered. etItem is left out so that its
        // failure can be tested.
        controller->RegisterEditorType(etPatient, [this](QWidget *owner) {
            auto *e = new FakeEditor(etPatient, owner);
            editors << e;
            return e;
        });
        controller->RegisterEditorType(etInvoice, [this](QWidget *owner) {
            auto *e = new FakeEditor(etInvoice, owner);
            editors << e;
            return e;
        });
        main.show();
    }
    void TearDown() override
    {
        // Deletes the forms that are still open before the controller goes, so no form outlives
        // it.
        for (TBaseForm *f : controller->OpenForms())
            delete f;
        controller.reset();
        Globals::Controller = nullptr;
        Globals::Access = nullptr;
        Globals::Work = nullptr;
        Globals::LoggedOn = false;
        // Removes any error presenter a test installed, so error windows are not redirected into a
        // finished test.
        TWinErrorForm::setPresenter({});
        TBalloon::HideCurrent();
    }

    // Shows every message box to the test instead, answering with answer.
    std::unique_ptr<ScopedMessageAnswerer> answerAll(int answer = mrOk)
    {
        // For as long as the returned object lives, every message box is recorded into shown and
        // answered with answer instead of being displayed.
        return std::make_unique<ScopedMessageAnswerer>([this, answer](const ShownMessage &m) {
            shown << m;
            return MessageAnswer(answer);
        });
    }
    QString currentName() const
    {
        // Empty when no view is mounted, so a comparison fails cleanly rather than dereferencing
        // null.
        return controller->CurrentView() ? ViewName(controller->CurrentView()->viewType()) : QString();
    }
    // 20 ms of event processing lets the controller's queued work run: AfterShow, editor
    // parameters and change batches.
    static void settle() { QTest::qWait(20); }

    TWork work;
    TAccess access;
    FakeMain main;
    std::unique_ptr<TController> controller;
    // A QPointer goes null when the controller deletes its object, and this is how the tests
    // observe that a view was freed.
    QList<QPointer<LogFrame>> frames;
    QList<QPointer<FakeEditor>> editors;
    QList<ShownMessage> shown;
    int logOffs = 0;
    int terminations = 0;
};

TEST_F(ControllerTest, ViewsAreCreatedOnceAndDrivenThroughTheirHooks)
{
    // The expected log shows the order: the new view is initialized first, then the old view is
    // deactivated, then the new one is activated and only after that given its parameter.
    ASSERT_TRUE(controller->MountFrame(vtHomePage));
    ASSERT_TRUE(controller->MountFrame(vtPatients, QStringLiteral("SEARCH")));
    EXPECT_EQ(g_log, (QStringList{"Home Page:Initialize", "Home Page:Activate", "Home Page:SetParam=",
                                  "Patients:Initialize", "Home Page:Deactivate", "Patients:Activate",
                                  "Patients:SetParam=SEARCH"}));
    EXPECT_EQ(main.panel->currentWidget(), controller->CurrentView());
    EXPECT_TRUE(controller->CurrentView()->IsCurrent());
    // The stacked widget holds only the current view, so a view that loses its place is removed
    // from the panel, not hidden.
    EXPECT_EQ(main.panel->count(), 1); // the old view was taken out
    EXPECT_EQ(main.tasksCleared, 2);

    g_log.clear();
    settle(); // AfterShow runs once the mounting event is over, for the view still there
    EXPECT_EQ(g_log, (QStringList{"Home Page:AfterShow", "Patients:AfterShow"}));

    // Mounting the current view again only passes the parameter on.
    g_log.clear();
    // This round reuses the existing frames, so no Initialize appears, and mounting the current
    // view again gives only SetParam.
    ASSERT_TRUE(controller->MountFrame(vtPatients, QStringLiteral("SEARCH")));
    ASSERT_TRUE(controller->MountFrame(vtHomePage));
    ASSERT_TRUE(controller->MountFrame(vtPatients));
    settle();
    EXPECT_EQ(g_log, (QStringList{"Patients:SetParam=SEARCH", "Patients:Deactivate", "Home Page:Activate",
                                  "Home Page:SetParam=", "Home Page:Deactivate", "Patients:Activate",
                                  "Patients:SetParam="}));
    // Two frames in total: the controller builds each view type once and keeps it.
    EXPECT_EQ(frames.size(), 2);

    // An unregistered type throws with this exact message. The current view stays, and the work
    // depth is back to 0, so no progress state is left behind.
    try {
        controller->MountFrame(vtReports);
        FAIL() << "mounted a view nobody registered";
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TController.MountFrame failed : FrameType not implemented"));
    }
    EXPECT_EQ(currentName(), QStringLiteral("Patients"));
    EXPECT_EQ(work.depth(), 0);
}

TEST_F(ControllerTest, BackAndForwardThroughTheViews)
{
    controller->MountFrame(vtHomePage);
    EXPECT_FALSE(main.back);
    // After the first mount there is nothing to go back to. A second mount enables the back
    // button.
    controller->MountFrame(vtPatients);
    controller->MountFrame(vtDiary);
    EXPECT_TRUE(main.back);
    // Two steps back from Diary pass Patients and reach the Home Page. Back is then disabled and
    // forward enabled.
    controller->GoBack();
    controller->GoBack();
    EXPECT_EQ(currentName(), QStringLiteral("Home Page"));
    EXPECT_FALSE(main.back);
    EXPECT_TRUE(main.forward);
    controller->GoForward();
    EXPECT_EQ(currentName(), QStringLiteral("Patients"));
    // Mounting a new view after going back drops the forward history.
    controller->MountFrame(vtContacts);
    EXPECT_FALSE(main.forward);
    EXPECT_TRUE(main.back);

    // A view the user may no longer see leaves the history as it was.
    controller->MountFrame(vtDiary);
    controller->MountFrame(vtPatients);
    // The rights are replaced by rights to the Patients view alone, so the Diary entry waiting in
    // the back history is no longer allowed.
    access.AssignRows(5, accessRows({{100 + vtPatients, false}}));
    // The back stack is copied before the attempt. Its first element is the most recent step,
    // Diary, so the copy can later show that the failed GoBack changed nothing.
    const QVector<qint32> back = controller->history().back().values();
    EXPECT_EQ(back.first(), vtDiary);
    // The refusal comes as a friendly exception. The current view, the back stack and both buttons
    // must all stay as they were.
    EXPECT_THROW(controller->GoBack(), EFriendlyException);
    EXPECT_EQ(currentName(), QStringLiteral("Patients"));
    EXPECT_EQ(controller->history().back().values(), back);
    EXPECT_FALSE(controller->history().CanGoForward());
    EXPECT_TRUE(main.back);
    EXPECT_FALSE(main.forward);
}

TEST_F(ControllerTest, LogOffAsksEveryWindowAndARefusalKeepsTheUserOn)
{
    auto answers = answerAll();
    // The logon view disables the main actions and the next view enables them.
    controller->MountFrame(vtLogon);
    EXPECT_FALSE(main.actionsEnabled);
    controller->MountFrame(vtHomePage);
    EXPECT_TRUE(main.actionsEnabled);
    controller->MountFrame(vtPatients);
    // The arguments are editor type, record, parameter, modal flag and record ID, so this opens
    // patient record 10 as a non-modal editor.
    controller->ShowEditor(etPatient, nullptr, {}, false, 10);
    ASSERT_EQ(editors.size(), 1);
    editors[0]->refuse = true;
    // Reset so that only the LogOff calls below are counted.
    logOffs = 0;

    // One refusing editor cancels the whole log-off: the view, the handler count, the open forms
    // and the main actions are all left untouched.
    EXPECT_FALSE(controller->LogOff());
    EXPECT_EQ(currentName(), QStringLiteral("Patients"));
    EXPECT_EQ(logOffs, 0);
    EXPECT_EQ(controller->OpenForms().size(), 1);
    EXPECT_TRUE(main.actionsEnabled);

    editors[0]->refuse = false;
    EXPECT_TRUE(controller->LogOff());
    // The editor is freed by a deferred delete, so its QPointer is only null once events have run.
    settle();
    EXPECT_TRUE(editors[0].isNull());
    EXPECT_EQ(currentName(), QStringLiteral("Logon"));
    EXPECT_EQ(logOffs, 1);
    EXPECT_FALSE(main.actionsEnabled);
    EXPECT_FALSE(main.back);
    // Every view but the logon view is freed.
    EXPECT_EQ(controller->Views().size(), 1);
    // The views are freed along with the log-off, and only the logon frame is still alive.
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const QPointer<LogFrame> &f) { return !f.isNull(); }),
              1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ControllerTest, ForcedCloseSkipsTheQuestion)
{
    controller->MountFrame(vtHomePage);
    controller->ShowEditor(etPatient, nullptr, {}, false, 10);
    controller->ShowEditor(etInvoice, nullptr, {}, false, 11);
    editors[0]->refuse = true;
    editors[1]->refuse = true;
    // A normal close-all asks each editor, and both refusals keep both editors open.
    EXPECT_FALSE(controller->CloseAllForms(false));
    EXPECT_EQ(controller->OpenForms().size(), 2);
    // A forced log-off does not ask, so both editors close and the logon view is mounted. The
    // ClosingAll flag is cleared again once it finishes.
    controller->ForcedLogOff();
    settle();
    EXPECT_TRUE(controller->OpenForms().isEmpty());
    EXPECT_TRUE(editors[0].isNull() && editors[1].isNull());
    EXPECT_EQ(currentName(), QStringLiteral("Logon"));
    EXPECT_FALSE(controller->ClosingAll());
}

TEST_F(ControllerTest, ForcedLogOffWithAModalWindowEndsTheProgram)
{
    auto answers = answerAll();
    controller->MountFrame(vtHomePage);
    ToolWindow dialog(&main);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QApplication::activeModalWidget());

    // With an application-modal window open, a forced close-all cannot finish. The terminator is
    // called once and the warning explains why. "\r" marks line breaks in message text.
    EXPECT_FALSE(controller->CloseAllForms(true));
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Warning);
    EXPECT_EQ(shown[0].text, QStringLiteral("Ambrovex was unable to logoff gracefully as there are\rone or more modal "
                                            "windows open waiting for your input.\r\rThe program will now close down."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Unable to Logoff"));
    // An ordinary log-off still just asks the windows.
    EXPECT_TRUE(controller->CloseAllForms(false));
    // The non-forced call returns true with the modal window still open, and the terminator is not
    // called again.
    EXPECT_EQ(terminations, 1);
}

TEST_F(ControllerTest, EditorsOpenOncePerRecord)
{
    controller->MountFrame(vtHomePage);
    TBaseRec record = patientRecord(42);
    // A non-modal ShowEditor returns -1. The second call names the same patient record 42, so the
    // existing editor is reused rather than a new one built.
    EXPECT_EQ(controller->ShowEditor(etPatient, &record, QStringLiteral("NOTES")), -1);
    EXPECT_EQ(controller->ShowEditor(etPatient, nullptr, {}, false, 42), -1);
    ASSERT_EQ(editors.size(), 1);
    // Forms are looked up by class name. The count matches a lower-case name, and FindForm returns
    // the editor itself.
    EXPECT_EQ(controller->CountForms(QStringLiteral("fakeeditor")), 1);
    EXPECT_EQ(controller->FindForm(QStringLiteral("FakeEditor")), editors[0].data());
    EXPECT_EQ(main.recent, QStringList{"42|2|Record 42"});
    // The parameter is handed over only once the event loop runs, together with the single
    // AfterShow call.
    EXPECT_TRUE(editors[0]->params.isEmpty());
    settle();
    EXPECT_EQ(editors[0]->params, QStringList{"NOTES"});
    EXPECT_EQ(editors[0]->afterShows, 1);

    // Another record, and a new one, get their own editors.
    controller->ShowEditor(etPatient, nullptr, {}, false, 43);
    // A record ID not yet open and a new record each get a fresh editor, but only the two records
    // with IDs, 42 and 43, are in the history.
    controller->ShowEditor(etPatient);
    EXPECT_EQ(editors.size(), 3);
    EXPECT_EQ(main.recent.size(), 2);

    // A failing load frees the half-made editor.
    FakeEditor::failOpen = true;
    // The editor is built (making four) but freed when Open throws. Three forms stay open and no
    // progress depth is left behind.
    EXPECT_THROW(controller->ShowEditor(etPatient, nullptr, {}, false, 44), EAmbrovexError);
    EXPECT_EQ(editors.size(), 4);
    EXPECT_TRUE(editors[3].isNull());
    EXPECT_EQ(controller->OpenForms().size(), 3);
    EXPECT_EQ(work.depth(), 0);

    try {
        controller->ShowEditor(etItem);
        FAIL();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TController.ShowEditor failed : EditorType not implemented"));
    }
    // A null form is rejected with an exception and not ignored.
    EXPECT_THROW(controller->CloseForm(nullptr), EAmbrovexError);
}

TEST_F(ControllerTest, AModalEditorGivesTheSavedRecordsID)
{
    controller->MountFrame(vtHomePage);
    // ShowEditor blocks in the modal dialog's own event loop, so a timer has to accept the dialog
    // from inside that loop.
    QTimer::singleShot(50, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->accept();
    });
    // The editor starts as a new record, and accept() saves it as 77, which is the value returned.
    EXPECT_EQ(controller->ShowEditor(etPatient, nullptr, {}, true), 77);
    settle();
    EXPECT_TRUE(controller->OpenForms().isEmpty());

    QTimer::singleShot(50, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    // A rejected modal editor returns -1, even though it was opened on record 12.
    EXPECT_EQ(controller->ShowEditor(etPatient, nullptr, {}, true, 12), -1);
}

TEST_F(ControllerTest, ReadOnlyEditorRightOpensRecordsButRefusesNewOnes)
{
    // Only the invoice editor is granted, and only read-only.
    access.AssignRows(5, accessRows({{200 + etInvoice, true}}));
    // Opening an existing invoice is allowed under read-only rights.
    controller->ShowEditor(etInvoice, nullptr, {}, false, 8);
    EXPECT_EQ(editors.size(), 1);
    try {
        controller->ShowEditor(etInvoice);
        FAIL();
    } catch (const EFriendlyException &e) {
        // The exception text carries the message and the caption joined by '|'. The handler later
        // splits them at that character.
        EXPECT_EQ(e.message(), QStringLiteral("Sorry, you do not have sufficient user rights to access the \"Invoice "
                                              "Editor\".\rPlease ask your Ambrovex Supervisor if you require more "
                                              "access.|Insufficient User Access"));
    }
    // The patient editor has no right at all, so even an existing record is refused and no editor
    // is built.
    EXPECT_THROW(controller->ShowEditor(etPatient, nullptr, {}, false, 8), EFriendlyException);
    EXPECT_EQ(editors.size(), 1);
}

TEST_F(ControllerTest, ChangesOfOneEventArriveTogetherAndNoneAreLost)
{
    controller->MountFrame(vtHomePage);
    controller->ShowEditor(etPatient, nullptr, {}, false, 1);
    auto *view = static_cast<LogFrame *>(controller->CurrentView());
    const TBaseRec a = patientRecord(1);
    // Two equal updates and one table-wide delete are all queued. Nothing is merged, so the
    // pending count is 3.
    controller->NotifyChange(a, ChangeKind::Updated);
    controller->NotifyChange(a, ChangeKind::Updated);
    controller->NotifyTableChange(tnApp, ChangeKind::Deleted, -1);
    EXPECT_EQ(controller->PendingChangeCount(), 3);
    // A change made while a batch is delivered comes in the next batch.
    view->onChange = [this] { controller->NotifyChange(patientRecord(2), ChangeKind::Deleted); };
    settle();
    // The first batch delivers all three changes together. The delete raised during that delivery
    // comes alone in a second batch. The editor gets the same two batches as the view.
    EXPECT_EQ(view->batches, (QList<int>{3, 1}));
    // Record changes carry a copy of the record, except the deleted one. The table-wide change,
    // with ID -1, carries none.
    EXPECT_EQ(view->seen, (QStringList{"0/1/1/copy", "0/1/1/copy", "1/2/-1/none", "0/2/2/none"}));
    EXPECT_EQ(editors[0]->batches, (QList<int>{3, 1}));
    EXPECT_EQ(controller->PendingChangeCount(), 0);

    controller->SetSuppressNotifications(true);
    controller->NotifyChange(a, ChangeKind::Inserted);
    // While notifications are suppressed a change is dropped, not held for later.
    EXPECT_EQ(controller->PendingChangeCount(), 0);
    controller->SetSuppressNotifications(false);

    // Clinic changes reach the current view through the BeforeClinicChange and AfterClinicChange
    // hooks.
    controller->BeforeClinicChange();
    controller->AfterClinicChange();
    EXPECT_TRUE(g_log.endsWith(QStringLiteral("Home Page:AfterClinicChange")));
}

TEST_F(ControllerTest, IdleWorkWaitsForProgressAndTransactions)
{
    int runs = 0;
    // Polls for up to 2 seconds until the callback has run n times.
    auto ranTimes = [&](int n) { return QTest::qWaitFor([&] { return runs == n; }, 2000); };
    work.Start(QStringLiteral("Busy"));
    controller->QueueIdle(nullptr, "count", [&] { ++runs; });
    // The owner (here null) and the name identify a queued task, so a second request with the same
    // pair is not queued again.
    controller->QueueIdle(nullptr, "count", [&] { ++runs; }); // queued once only
    // While work is in progress the queue does not run, however long it waits.
    QTest::qWait(150);
    EXPECT_EQ(runs, 0);
    work.Stop();
    EXPECT_TRUE(ranTimes(1));

    QTemporaryDir dir;
    TdmDB db;
    db.CreateLocal(dir.path() + QStringLiteral("/db"));
    Globals::dmDB = &db;
    // An open database transaction also holds back the queue until it is committed.
    db.BeginTrans();
    controller->QueueIdle(nullptr, "count", [&] { ++runs; });
    QTest::qWait(150);
    EXPECT_EQ(runs, 1);
    db.CommitTrans();
    EXPECT_TRUE(ranTimes(2));
    Globals::dmDB = nullptr;

    // A failing callback is reported and the queue goes on at the next idle moment.
    int reported = 0;
    TWinErrorForm::setPresenter([&](const ShownError &) { ++reported; });
    // The throwing task is reported once through the error presenter, and the task queued after it
    // still runs.
    controller->QueueIdle(nullptr, "fails", [] { throw EAmbrovexError(QStringLiteral("idle failure")); });
    controller->QueueIdle(nullptr, "count", [&] { ++runs; });
    EXPECT_TRUE(ranTimes(3));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(runs, 3);
}

TEST_F(ControllerTest, PresenceIsCheckedWhileSomeoneIsLoggedOn)
{
    int checks = 0;
    controller->setPresenceCheck([&] {
        ++checks;
        // The timer is stopped while the check runs, so a slow check cannot overlap the next one.
        // It is running again afterwards.
        EXPECT_FALSE(controller->presenceTimer().isActive());
    });
    // The default interval is 180000 ms, which is three minutes. It is cut to 5 ms so the test can
    // run quickly.
    EXPECT_EQ(controller->presenceTimer().interval(), 180000);
    EXPECT_TRUE(controller->presenceTimer().isActive());
    controller->presenceTimer().setInterval(5);
    controller->MountFrame(vtHomePage);
    QTest::qWait(60);
    // The check is skipped while Globals::LoggedOn is false, even though the timer is firing.
    EXPECT_EQ(checks, 0); // nobody logged on
    Globals::LoggedOn = true;
    QTest::qWait(60);
    EXPECT_GE(checks, 1);
    EXPECT_TRUE(controller->presenceTimer().isActive());
}

TEST_F(ControllerTest, WindowsRunAfterShowOnceAndFollowTheTaskbarPreference)
{
    {
        // A window destroyed before the event loop runs never receives its queued AfterShow.
        ToolWindow early(&main);
        EXPECT_EQ(early.afterShows, 0); // freed before the queue runs: never called
    }
    auto *w = new ToolWindow(&main);
    EXPECT_EQ(w->afterShows, 0);
    // AfterShow is delivered once, and more event processing does not repeat it.
    settle();
    EXPECT_EQ(w->afterShows, 1);
    settle();
    EXPECT_EQ(w->afterShows, 1);
    // A plain form gets no minimize button and is not an application window.
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->isApplicationWindow());
    delete w;

    QTemporaryDir dir;
    // A fresh preferences file, so the setting starts at its default.
    TPrefs prefs(dir.path(), dir.path() + QStringLiteral("/x.ini"));
    Globals::Prefs = &prefs;
    QWidget owner;
    {
        // On: an editor gets its own taskbar entry, a dialog stays with its owner.
        ToolWindow dialog(&owner);
        FakeEditor editor(etPatient, &owner);
        EXPECT_EQ(dialog.parentWidget(), &owner);
        // The parent is read right after construction: the editor has dropped the owner it was
        // given, and the dialog has kept its owner.
        EXPECT_EQ(editor.parentWidget(), nullptr);
        EXPECT_TRUE(editor.windowFlags() & Qt::WindowMinimizeButtonHint);
    }
    // Written before the next block, so the windows built there see the new value.
    prefs.WriteBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskbar"), true, false);
    {
        // Off: editors are transient for the main window, so no taskbar entries.
        FakeEditor editor(etPatient, nullptr);
        ToolWindow dialog(&owner);
        // Given no owner, the editor is parented to the main window set on the controller.
        EXPECT_EQ(editor.parentWidget(), &main);
        EXPECT_EQ(dialog.parentWidget(), &owner);
    }
    Globals::Prefs = nullptr;
}

TEST_F(ControllerTest, ErrorsBecomeTheProgramsMessages)
{
    auto answers = answerAll();
    QList<ShownError> windows;
    TWinErrorForm::setPresenter([&](const ShownError &e) { windows << e; });
    // Removed first, so the checks can tell whether this error was logged.
    QFile::remove(ErrorLog::fileName());

    // A friendly exception becomes a warning box, split at '|' into text and caption, and is not
    // written to the error log.
    controller->HandleException(std::make_exception_ptr(EFriendlyException(QStringLiteral("Try again.|Oops"))));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Warning);
    EXPECT_EQ(shown[0].text, QStringLiteral("Try again."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Oops"));
    EXPECT_FALSE(QFile::exists(ErrorLog::fileName()));

    // Two nested work levels are started to check that handling an error unwinds all of them.
    work.Start(QStringLiteral("Working"));
    work.Start(QStringLiteral("Nested"));
    // Any other program error goes to the error window as a non-database error, and the log entry
    // gets an "Exception : " prefix.
    controller->HandleException(std::make_exception_ptr(EAmbrovexError(QStringLiteral("TThing.Go failed : broke"))));
    EXPECT_EQ(work.depth(), 0);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_FALSE(windows[0].database);
    EXPECT_EQ(windows[0].message, QStringLiteral("TThing.Go failed : broke"));
    QFile log(ErrorLog::fileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Exception : TThing.Go failed : broke"));

    // A database error is flagged as such in the error window. After handling, the controller is
    // no longer inside its handler.
    controller->HandleException(std::make_exception_ptr(EDatabaseError(DbErrorKind::Other, "near x: syntax error")));
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows[1].database);
    EXPECT_FALSE(controller->InHandler());
}

TEST_F(ControllerTest, ALostConnectionLogsOffToTheLogonView)
{
    auto answers = answerAll();
    // Marked as logged on so that the lost connection has a session to end.
    Globals::LoggedOn = true;
    controller->MountFrame(vtLogon);
    controller->MountFrame(vtHomePage);
    controller->MountFrame(vtPatients);
    controller->ShowEditor(etPatient, nullptr, {}, false, 3);
    editors[0]->refuse = true; // unsaved changes cannot be kept on a lost connection
    logOffs = 0;

    // A lost connection shows an error box and logs off to the logon view, and the refusing editor
    // is freed anyway. Afterwards the ConnectionLost flag is cleared.
    controller->HandleException(
        std::make_exception_ptr(EDatabaseError(DbErrorKind::ConnectionLost, "server closed the connection")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, TMsgDlgType::Error);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Database Server Connection Lost"));
    EXPECT_EQ(currentName(), QStringLiteral("Logon"));
    EXPECT_EQ(logOffs, 1);
    settle();
    EXPECT_TRUE(editors[0].isNull());
    EXPECT_FALSE(controller->ConnectionLost());

    // An unreachable table offers to log off; "Log Off" does so.
    controller->MountFrame(vtHomePage);
    // Picks mrCustom2 only when the second button is "Log Off", which is the answer that chooses
    // to log off.
    ScopedMessageAnswerer logOff([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(m.buttonCaptions.value(1) == QLatin1String("Log Off") ? mrCustom2 : mrOk);
    });
    // An unreachable table offers Ignore or Log Off. Choosing Log Off ends on the logon view, with
    // the log-off count rising to 2.
    controller->HandleException(std::make_exception_ptr(EDatabaseError(DbErrorKind::TableInaccessible, "gone")));
    EXPECT_EQ(shown.last().caption, QStringLiteral("Unable to Access Database Table"));
    EXPECT_EQ(shown.last().buttonCaptions, (QStringList{"Ignore", "Log Off"}));
    EXPECT_EQ(currentName(), QStringLiteral("Logon"));
    EXPECT_EQ(logOffs, 2);
}

TEST_F(ControllerTest, AUniqueValueErrorPointsAtTheBoundControl)
{
    auto answers = answerAll();
    controller->ShowEditor(etPatient, nullptr, {}, false, 3);
    FakeEditor *editor = editors[0];
    // The bound control sits on a page that is not shown.
    auto *tabs = new QTabWidget(editor);
    // The bound control goes on the second tab, while the first tab stays visible.
    tabs->addTab(new QWidget, QStringLiteral("General"));
    auto *page = new QWidget;
    auto *number = new QLineEdit(page);
    number->setAccessibleName(QStringLiteral("Payment Number"));
    // Binds the line edit to column PayNum of table Pay, which is how the controller finds the
    // control for a database error on that column.
    BindControl(number, QStringLiteral("Pay"), QStringLiteral("PayNum"));
    tabs->addTab(page, QStringLiteral("Details"));
    editor->layout()->addWidget(tabs);
    editor->show();
    editor->activateWindow();
    // The control is searched for in the active window, so the editor must really be active before
    // the error is raised.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));

    // The error names table Pay and column PayNum. With a bound control found, a balloon is shown
    // instead of a message box.
    controller->HandleException(
        std::make_exception_ptr(EDatabaseError(DbErrorKind::UniqueValue, "dup", "2067", "Pay", "PayNum")));
    EXPECT_TRUE(shown.isEmpty());
    TBalloon *balloon = TBalloon::current();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->control(), number);
    EXPECT_EQ(balloon->title(), QStringLiteral("Unique Field Value Is Required"));
    EXPECT_EQ(balloon->text(), QStringLiteral("The field value for \"PayNum\" must be unique for each record, but "
                                              "another record is already using this value.\r\rPlease enter a "
                                              "different value."));
    // The tab holding the control is brought forward and the control is given focus.
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_EQ(editor->focusWidget(), number);

    // Without a bound control the message is a warning box.
    controller->HandleException(
        std::make_exception_ptr(EDatabaseError(DbErrorKind::RequiredField, "null", "1299", "Staff", "KnownAs")));
    // Staff.KnownAs has no bound control, so the message falls back to a warning box.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Please enter a value for the field \"KnownAs\"."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Required Field Is Empty"));
}

TEST_F(ControllerTest, ErrorsEscapingEventHandlersReachTheHandler)
{
    auto answers = answerAll();
    // What escapes the delivery of an event, thrown straight from it: an exception must
    // never unwind through Qt's own code (a signal's emission, say), which leaks.
    const bool delivered = TApplication::NotifyGuarded([]() -> bool {
        // NotifyGuarded catches what the callable throws, passes it to the controller's handler
        // and reports that the event was not delivered.
        throw EFriendlyException(QStringLiteral("Not now.|Refused"));
    });
    EXPECT_FALSE(delivered);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Refused"));
}

TEST_F(ControllerTest, HelpTopicsAndHelpClicks)
{
    QStringList presented;
    // Replaced so that nothing is opened, and the test only records which path would be shown.
    controller->tools().presentHelpFile = [&](const QString &path) { presented << path; };
    const QString dir = paths().helpDir;
    QDir().mkpath(dir);
    // Help files are named "<topic>_<title>.ini" in the help directory, and topic 12 is found
    // through its number prefix.
    QFile f(dir + QStringLiteral("/12_Finding a patient.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QLabel help;
    // A label's "tag" property carries its topic number.
    help.setProperty("tag", 12);
    controller->OnHelpClick(&help);
    EXPECT_EQ(presented, QStringList{f.fileName()});

    try {
        // A topic with no file throws with the number in the message.
        controller->ShowHelpRef(13);
        FAIL();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TController.ShowHelpRef failed : unknown topic number : 13"));
    }
    QPushButton button;
    try {
        // Help clicks are only handled for labels. Any other widget class is named in the
        // exception.
        controller->OnHelpClick(&button);
        FAIL();
    } catch (const EAmbrovexError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TController.OnHelpClick failed : not implemented for class : QPushButton"));
    }
}

#include "test_controller.moc"
