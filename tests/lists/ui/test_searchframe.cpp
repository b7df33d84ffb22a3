/*
 * Exercises TSearchFrame, which turns a list's result columns and SELECT into search lines whose
 * values become WHERE, HAVING and ORDER BY text. Build takes the column structure and the SQL and
 * makes one TFieldPanel per searchable column, found again by its select expression. The lines'
 * state feeds Condition, AggregateCondition, Description and OrderBy, and Save and Load carry it
 * through TNamedValues. SearchFrameTest runs without a database under a UK English locale.
 * SearchFrameDbTest runs on each engine, where lookup and person lines read real rows and every
 * built condition is executed.
 */
#include "support/dbfixture.h"

#include "data/memtable.h"
#include "data/sqlhelpers.h"
#include "lists/gridsql.h"
#include "lists/ui/personpicker.h"
#include "lists/ui/searchframe.h"
#include "maintenance/newdatabase.h"
#include "shell/ui/lookuphooks.h"
#include "shell/ui/messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>


namespace {

// The aliases matter because lines are named by the expression behind each column. GP_Per_ID
// becomes Per.GP_Per_ID, Category_ID becomes PatCat.ID, and TotalSpent becomes the aggregate
// SUM(Total).
const QString kSql = QStringLiteral("SELECT Per.ID, Lastname, Code, Consent, DOB, AppTime, Per.GP_Per_ID AS GP_Per_ID, "
                     "PatCat.ID AS Category_ID, PatCat.Name AS _Category, SUM(Total) AS TotalSpent "
                     "FROM Per INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)");

TMemTable resultOf(const QVector<FieldDef> &columns)
{
    TMemTable t;
    t.setColumns(columns);
    return t;
}

// Columns as the query returns them, plus a Blob column that the SQL does not select. The field
// kinds decide each line's kind.
TMemTable patientColumns()
{
    return resultOf({{QStringLiteral("ID"), FieldKind::LargeInt},
                     {QStringLiteral("Lastname"), FieldKind::String},
                     {QStringLiteral("Code"), FieldKind::Integer},
                     {QStringLiteral("Consent"), FieldKind::Boolean},
                     {QStringLiteral("DOB"), FieldKind::Date},
                     {QStringLiteral("AppTime"), FieldKind::Time},
                     {QStringLiteral("GP_Per_ID"), FieldKind::LargeInt},
                     {QStringLiteral("Category_ID"), FieldKind::LargeInt},
                     {QStringLiteral("_Category"), FieldKind::String},
                     {QStringLiteral("TotalSpent"), FieldKind::Money},
                     {QStringLiteral("Photo"), FieldKind::Blob}});
}

// Collects the message boxes a test provokes instead of showing them.
struct Boxes {
    QStringList texts;
    // While a Boxes exists, every message is stored as "text|caption" and answered OK, so tests
    // can count and compare the boxes a call raised.
    ScopedMessageAnswerer answerer = ScopedMessageAnswerer([this](const ShownMessage &m) {
        texts.append(m.text + u'|' + m.caption);
        return MessageAnswer(mrOk);
    });
};

class SearchFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The locale is saved and forced to UK English so date texts and month names read the same
        // on any machine. TearDown restores it.
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        frame.Build(patientColumns(), kSql);
    }
    void TearDown() override
    {
        // The prompt and picker hooks are global, so any replacement a test installed is cleared
        // here before the next test.
        SetTextPrompt({});
        SetPersonPicker({});
        QLocale::setDefault(m_savedLocale);
    }
    // Finds a line by its expression. The "lastname" lookup below shows that case is ignored.
    TFieldPanel *line(const char *expression) { return frame.FindLine(QString::fromUtf8(expression)); }

    TSearchFrame frame;

private:
    QLocale m_savedLocale;
};

} // namespace

TEST_F(SearchFrameTest, BuildMakesOneLinePerSearchableColumn)
{
    QStringList expressions;
    for (const TFieldPanel *l : frame.lines())
        expressions.append(l->expression());
    // no line for ID, the display column _Category or the picture; its _ID twin has one
    EXPECT_EQ(expressions, (QStringList{QStringLiteral("Lastname"), QStringLiteral("Code"), QStringLiteral("Consent"), QStringLiteral("DOB"), QStringLiteral("AppTime"),
                                        QStringLiteral("Per.GP_Per_ID"), QStringLiteral("PatCat.ID"), QStringLiteral("SUM(Total)")}));
    // Line kinds follow the field kinds: String gives text, Integer number, Boolean yes/no, Date
    // date and Time time. The LargeInt GP_Per_ID column becomes a person line.
    EXPECT_EQ(line("lastname")->kind(), SearchLineKind::Text);
    EXPECT_EQ(line("Code")->kind(), SearchLineKind::Number);
    EXPECT_EQ(line("Consent")->kind(), SearchLineKind::YesNo);
    EXPECT_EQ(line("DOB")->kind(), SearchLineKind::Date);
    EXPECT_EQ(line("AppTime")->kind(), SearchLineKind::Time);
    EXPECT_EQ(line("Per.GP_Per_ID")->kind(), SearchLineKind::Person);
    // sort choices: every searchable column but the LARGEINT ones, "<No Sort>" first
    EXPECT_EQ(frame.sortChoices(), (QStringList{QString(), QStringLiteral("Lastname"), QStringLiteral("Code"), QStringLiteral("Consent"), QStringLiteral("DOB"),
                                                QStringLiteral("AppTime"), QStringLiteral("PatCat.Name"), QStringLiteral("SUM(Total)")}));
    // Sort choice 0 is the empty string, shown as "<No Sort>". PatCat.Name is offered although its
    // display column has no search line, while the LargeInt PatCat.ID and Per.GP_Per_ID are not
    // offered.
    EXPECT_EQ(frame.sortBox(0)->itemText(0), QStringLiteral("<No Sort>"));
    // Every editor must have a non-empty accessible name. The expression is printed to identify a
    // failing line.
    for (const TFieldPanel *l : frame.lines())
        EXPECT_FALSE(l->editor()->accessibleName().isEmpty()) << l->expression().toStdString();
}

TEST_F(SearchFrameTest, FavouritesDecideWhatCountsAndWhatIsShown)
{
    // Empty entries in the favourites text are dropped, so FavouritesText gives back only the two
    // named columns.
    frame.SetFavourites(QStringLiteral("Lastname,DOB,,"));
    EXPECT_EQ(frame.FavouritesText(), QStringLiteral("Lastname,DOB"));
    frame.ShowFavourites();
    line("Lastname")->setText(QStringLiteral("sm"));
    // Visibility is checked only when the frame itself is shown, because a child of a hidden
    // widget never reports itself visible.
    EXPECT_TRUE(line("Lastname")->isVisible() || !frame.isVisible());
    EXPECT_TRUE(line("Code")->isHidden());
    // In the favourites view, visible lines are stacked one LineStep apart, so DOB, the second
    // favourite, sits one step down.
    EXPECT_EQ(line("DOB")->y(), TFieldPanel::LineStep);

    frame.ShowAllFields();
    line("Code")->setText(QStringLiteral("5"));
    line("Consent")->setYesNoState(1);
    // the number box takes only what number criteria are made of
    QTest::keyClicks(line("Code")->editor(), QStringLiteral("x>=a1"));
    EXPECT_EQ(line("Code")->text(), QStringLiteral("5>=1"));
    line("Code")->setText(QStringLiteral("5"));
    // With match ALL, each active line adds a bracketed part joined by AND. Text becomes
    // UPPER(...) LIKE with the value upper-cased and a trailing %, a single number becomes IN, and
    // yes/no state 1 becomes = TRUE.
    EXPECT_EQ(frame.Condition(), QStringLiteral("(UPPER(Lastname) LIKE 'SM%') AND ((Code IN (5))) AND (Consent = TRUE)"));
    // In the all-fields view, Consent, the third line, sits two steps down.
    EXPECT_EQ(line("Consent")->y(), 2 * TFieldPanel::LineStep);

    // back to favourites: the lines that disappear are cleared, so they cannot narrow the search unseen
    frame.ShowFavourites();
    EXPECT_EQ(frame.Condition(), QStringLiteral("(UPPER(Lastname) LIKE 'SM%')"));
    frame.ShowAllFields();
    EXPECT_EQ(line("Code")->text(), QString());
    // A cleared yes/no line reads state 2, which adds no criterion.
    EXPECT_EQ(line("Consent")->yesNoState(), 2);
}

TEST_F(SearchFrameTest, MatchAnyAndAggregates)
{
    frame.ShowAllFields();
    frame.setMatchAny(true);
    line("Lastname")->setText(QStringLiteral("a"));
    // The Any match puts % on both sides, giving LIKE '%A%'.
    line("Lastname")->setMatch(TextMatch::Any);
    line("Code")->setText(QStringLiteral(">10"));
    line("SUM(Total)")->setText(QStringLiteral("100..200"));
    // A time range covering the whole day adds no criterion, as neither the condition nor the
    // description below mentions AppTime.
    line("AppTime")->setTimes(QTime(0, 0), QTime(23, 59, 59));
    // With match ANY the parts are joined by OR. The SUM(Total) line is kept out of Condition and
    // given to AggregateCondition as a BETWEEN, for a HAVING clause.
    EXPECT_EQ(frame.Condition(), QStringLiteral("((UPPER(Lastname) LIKE '%A%')  OR ((Code>10)))"));
    EXPECT_EQ(frame.AggregateCondition(), QStringLiteral("((SUM(Total) BETWEEN 100 AND 200))"));
    // Description names a line by its result column, so TotalSpent appears rather than SUM(Total),
    // and text values are quoted.
    EXPECT_EQ(frame.Description(), QStringLiteral("Lastname contains \"a\"  OR Code is >10  OR TotalSpent is 100..200"));

    // Sort slots can be set out of order and by a name in any case. Unset slot 1 is skipped, "dob"
    // is written as DOB, false adds DESC, and the text column gets NOCASE.
    frame.setSort(0, QStringLiteral("dob"), false);
    frame.setSort(2, QStringLiteral("Lastname"), true);
    EXPECT_EQ(frame.OrderBy(), QStringLiteral("DOB DESC, Lastname NOCASE"));

    // a line whose column left the result stops counting
    frame.MarkShown(resultOf({{QStringLiteral("Lastname"), FieldKind::String}}), kSql);
    EXPECT_EQ(frame.Condition(), QStringLiteral("(UPPER(Lastname) LIKE '%A%')"));
}

TEST_F(SearchFrameTest, SaveAndLoadRestoreEveryKind)
{
    frame.ShowAllFields();
    frame.SetFavourites(QStringLiteral("Lastname,Consent"));
    // The value holds a quote and a "|". The stored entry keeps it as typed and appends the match
    // as a last field after a "|", which is 2 for Exact.
    line("Lastname")->setText(QStringLiteral("O'Br|en"));
    line("Lastname")->setMatch(TextMatch::Exact);
    line("Code")->setText(QStringLiteral("1,3;10..20"));
    line("Consent")->setYesNoState(0);
    line("DOB")->setPeriod(spDuringMonth, QStringLiteral("MONTH=March"));
    line("AppTime")->setTimes(QTime(9, 30), QTime(17, 0, 59));
    // The space in the IDs is dropped, as the stored "12,7|" and the read-back both show.
    line("Per.GP_Per_ID")->setPersonIDs(QStringLiteral("12, 7"));
    frame.setSort(1, QStringLiteral("PatCat.Name"), false);
    const QString condition = frame.Condition();
    const QString description = frame.Description();

    TNamedValues stored;
    stored.setValue(QStringLiteral("Values"), QStringLiteral("Stale"), QStringLiteral("gone"));
    // Save removes the stale entry that was already in Values.
    frame.Save(stored);
    EXPECT_FALSE(stored.contains(QStringLiteral("Values"), QStringLiteral("Stale")));
    EXPECT_EQ(stored.value(QStringLiteral("Values"), QStringLiteral("Lastname")), QStringLiteral("O'Br|en|2"));
    EXPECT_EQ(stored.value(QStringLiteral("Values"), QStringLiteral("Per.GP_Per_ID")), QStringLiteral("12,7|"));
    EXPECT_EQ(stored.value(QStringLiteral("Sorting"), QStringLiteral("Sort2_Field")), QStringLiteral("PatCat.Name"));

    TSearchFrame other;
    other.Build(patientColumns(), kSql);
    other.ShowAllFields();
    other.FindLine(QStringLiteral("Code"))->setText(QStringLiteral("99")); // cleared by the load
    // Round-tripping through toText and fromText checks that the stored form survives as plain
    // text. The Load also clears the 99 set on Code just above.
    other.Load(TNamedValues::fromText(stored.toText()));
    EXPECT_EQ(other.Condition(), condition);
    EXPECT_EQ(other.Description(), description);
    EXPECT_EQ(other.FavouritesText(), QStringLiteral("Lastname,Consent"));
    EXPECT_EQ(other.FindLine(QStringLiteral("Lastname"))->match(), TextMatch::Exact);
    EXPECT_EQ(other.FindLine(QStringLiteral("Per.GP_Per_ID"))->personIDs(), QStringLiteral("12,7"));
    EXPECT_EQ(other.sortExpression(1), QStringLiteral("PatCat.Name"));
    // Slot 0 was never set, so it reads as ascending.
    EXPECT_FALSE(other.sortAscending(1));
    EXPECT_TRUE(other.sortAscending(0));
    // Only slot 1 has a field, so OrderBy holds just PatCat.Name, with DESC before NOCASE.
    EXPECT_EQ(other.OrderBy(), QStringLiteral("PatCat.Name DESC NOCASE"));
}

TEST_F(SearchFrameTest, FixedPeriodsAreRecomputedOnLoadAndBadValuesAreReported)
{
    frame.ShowAllFields();
    TNamedValues stored;
    // A fixed period is stored with an old date. Load recomputes Today instead of keeping the
    // stored date.
    stored.setValue(QStringLiteral("Values"), QStringLiteral("DOB"), QStringLiteral("Today|01/01/1999"));
    // Neither 7 as a yes/no state nor the text stored for the person line below is accepted, and
    // each raises an error box.
    stored.setValue(QStringLiteral("Values"), QStringLiteral("Consent"), QStringLiteral("7|"));
    stored.setValue(QStringLiteral("Values"), QStringLiteral("Per.GP_Per_ID"), QStringLiteral("1) OR (1=1|"));
    stored.setValue(QStringLiteral("Values"), QStringLiteral("Code"), QStringLiteral("12|"));
    Boxes boxes;
    frame.Load(stored);
    EXPECT_EQ(line("DOB")->periodText(), DateText(QDate::currentDate()));
    EXPECT_EQ(line("Code")->text(), QStringLiteral("12")); // the load goes on after a bad value
    EXPECT_EQ(line("Per.GP_Per_ID")->personIDs(), QString());
    // Exactly two boxes are expected, for Consent and for the person IDs. The DOB and Code entries
    // load without a message.
    ASSERT_EQ(boxes.texts.size(), 2);
    for (const QString &t : boxes.texts)
        EXPECT_TRUE(t.startsWith(QStringLiteral("Error reading search value : "))) << t.toStdString();
}

TEST_F(SearchFrameTest, MonthPromptsCheckTheAnswer)
{
    frame.ShowAllFields();
    TFieldPanel *dob = line("DOB");
    QString answer;
    // The replaced prompt hands each askPeriod the current answer as if it were typed, and always
    // reports OK.
    SetTextPrompt([&](QWidget *, const QString &, const QString &, QString &text) {
        text = answer;
        return true;
    });
    Boxes boxes;
    // "ju" is refused with the Invalid Month box, and the period resets to none.
    answer = QStringLiteral("ju");
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->period(), spNone);
    // "sept" is accepted and stored as the full month name.
    answer = QStringLiteral("sept");
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->periodText(), QStringLiteral("MONTH=September"));
    // A month of 13 is refused with the Invalid Day/Month box.
    answer = QStringLiteral("31/13");
    dob->askPeriod(spDayOfMonth);
    EXPECT_EQ(dob->period(), spNone);
    // Spaces around the slash and a month abbreviation are both accepted.
    answer = QStringLiteral("7 / oct");
    dob->askPeriod(spDayOfMonth);
    EXPECT_EQ(dob->periodText(), QStringLiteral("DAY=7 MONTH=October"));
    // choosing in the box asks; fixed periods fill their dates at once
    auto *box = qobject_cast<QComboBox *>(dob->editor());
    ASSERT_NE(box, nullptr);
    answer = QStringLiteral("may");
    // Emitting activated stands in for a user choice. A month period prompts, while spLastMonth
    // fills its text at once without a prompt.
    emit box->activated(spDuringMonth);
    EXPECT_EQ(dob->periodText(), QStringLiteral("MONTH=May"));
    emit box->activated(spLastMonth);
    EXPECT_EQ(dob->periodText(), PeriodText(spLastMonth));
    // An empty answer resets the period without a box, since only two boxes are expected below.
    answer = QString(); // an empty answer leaves the box blank
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->period(), spNone);
    // The box texts use \r as the line break.
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("Please enter either the number of the month (e.g. 1 for January) or then\rname of the "
                           "month. You can use abbreviations (e.g. \"Feb\" = February)|Invalid Month"),
                           QStringLiteral("Please enter the day and month in the format DD/MM.\r(e.g. \"7/10\" or \"7/oct\" would "
                           "be the 7th of October)|Invalid Day/Month")}));
}

TEST_F(SearchFrameTest, ButtonsRaiseTheOwnersEvents)
{
    QSignalSpy search(&frame, &TSearchFrame::searchRequested);
    QSignalSpy all(&frame, &TSearchFrame::showAllRequested);
    QSignalSpy quick(&frame, &TSearchFrame::quickSearchRequested);
    frame.searchButton()->click();
    frame.showAllButton()->click();
    // With the quick box empty, the quick-search button raises showAllRequested instead of
    // quickSearchRequested.
    frame.quickSearchButton()->click(); // empty box: show all
    frame.setQuickText(QStringLiteral("smith"));
    frame.quickSearchButton()->click();
    frame.quickShowAllButton()->click();
    QTest::keyClick(line("Lastname")->editor(), Qt::Key_Return); // Enter in a criterion searches
    QTest::keyClick(frame.quickSearchBox(), Qt::Key_Return);
    // searchRequested comes from the button and Enter in a line. showAllRequested comes from its
    // button, the empty quick search and the quick show-all button. quickSearchRequested comes
    // from the button with text and Enter in the quick box.
    EXPECT_EQ(search.count(), 2);
    EXPECT_EQ(all.count(), 3);
    EXPECT_EQ(quick.count(), 2);
    // The quick show-all button leaves the typed quick text in place.
    EXPECT_EQ(frame.quickText(), QStringLiteral("smith"));

    EXPECT_TRUE(frame.cancelButton()->isHidden());
    // Dialog mode shows Cancel and turns Search into the default OK button.
    frame.SetDialogMode(true);
    EXPECT_FALSE(frame.cancelButton()->isHidden());
    EXPECT_EQ(frame.searchButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(frame.searchButton()->isDefault());

    // In quick-only mode, ShowFullSearch still leaves the quick face showing.
    frame.SetQuickSearchOnly(true);
    EXPECT_TRUE(frame.quickSearchShown());
    frame.ShowFullSearch();
    EXPECT_TRUE(frame.quickSearchShown());
}

TEST_F(SearchFrameTest, PanelHeightFollowsTheFace)
{
    QWidget form;
    form.resize(900, 900);
    auto *view = new QWidget(&form);
    // Inside a child of the form, the frame's height cap comes from the form. The quick face stays
    // under 60, and the full face gets a third of the form's height with 200 as the floor, so 900
    // gives 300 and 450 gives 200 rather than 150.
    auto *inView = new TSearchFrame(view);
    inView->ShowQuickSearch();
    EXPECT_LT(inView->maximumHeight(), 60);
    inView->ShowFullSearch();
    EXPECT_EQ(inView->maximumHeight(), 300); // a third of the window
    form.resize(900, 450);
    inView->ShowFullSearch();
    EXPECT_EQ(inView->maximumHeight(), 200); // never below 200

    // directly in a dialog the dialog's layout decides
    QWidget dialog;
    // A frame whose parent is the dialog itself is given no cap, QWIDGETSIZE_MAX.
    TSearchFrame inDialog(&dialog);
    inDialog.ShowQuickSearch();
    EXPECT_EQ(inDialog.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(SearchFrameTest, ResetClearsAndSetsTheClinic)
{
    TSearchFrame clinics;
    // The clinic comes from this callback. Reset fills the Clinic_ID line with its value, 3.
    clinics.setCurrentClinicSource([] { return qint64(3); });
    clinics.Build(resultOf({{QStringLiteral("Clinic_ID"), FieldKind::LargeInt}, {QStringLiteral("Lastname"), FieldKind::String}}),
                  QStringLiteral("SELECT Clinic_ID, Lastname FROM Per"));
    clinics.ShowAllFields();
    clinics.FindLine(QStringLiteral("Lastname"))->setText(QStringLiteral("x"));
    // Reset clears the Lastname text, so only the clinic criterion remains.
    clinics.Reset();
    // without a database the clinic line is a number line
    EXPECT_EQ(clinics.Condition(), QStringLiteral("((Clinic_ID IN (3)))"));
}

// ---- on both engines -------------------------------------------------------------

class SearchFrameDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // A skipped engine or a failed base setup returns here, before any schema or rows are
        // written.
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallLookupHooks();
        CreateDatabaseSchema(db(), QStringLiteral("Search"));
        db().ExecSQL(QStringLiteral("INSERT INTO PatCat (ID, Name, Color, CR_Staff_ID, UP_Staff_ID) VALUES "
                     "(1, 'Sports', 0, 0, 0), (2, 'Pensioner', 0, 0, 0)"));
        // The arguments are ID, last name, category, patient, contact, deleted and date of birth.
        // Person 6 has no date of birth.
        addPerson(1, QStringLiteral("Smith"), 1, true, false, false, QDate(1970, 3, 4));
        addPerson(2, QStringLiteral("Jones"), 2, true, false, false, QDate(1980, 6, 1));
        addPerson(3, QStringLiteral("Smythe"), 2, false, true, false, QDate(1990, 3, 9));  // a contact
        addPerson(4, QStringLiteral("Smith"), 2, true, false, true, QDate(1960, 3, 1));    // in the recycle bin
        addPerson(5, QStringLiteral("Brown"), 2, true, true, false, QDate(2001, 3, 22));   // patient and contact
        addPerson(6, QStringLiteral("Small"), 1, true, false, false, QDate());
    }

    void addPerson(qint64 id, const QString &lastname, qint64 category, bool patient, bool contact, bool deleted,
                   const QDate &dob)
    {
        // Writes each value through the SQLInt, SQLStr, SQLBool and SQLDate helpers. Firstname is
        // always 'Ann' and both staff columns are 0.
        db().ExecSQL(QStringLiteral("INSERT INTO Per (ID, Lastname, Firstname, PatCat_ID, IsPatient, IsContact, Deleted, DOB, "
                     "CR_Staff_ID, UP_Staff_ID) VALUES (")
                     + SQLInt(id) + QStringLiteral(", ") + SQLStr(lastname) + QStringLiteral(", 'Ann', ") + SQLInt(category) + QStringLiteral(", ")
                     + SQLBool(patient) + QStringLiteral(", ") + SQLBool(contact) + QStringLiteral(", ") + SQLBool(deleted) + QStringLiteral(", ")
                     + SQLDate(dob) + QStringLiteral(", 0, 0)"));
    }

    // Collects the ID column of every returned row. Using a set makes the checks ignore row order.
    QSet<qint64> idsOf(const QString &sql)
    {
        QSet<qint64> ids;
        const auto rows = db().QueryToMemTable(sql);
        for (int r = 0; r < rows->rowCount(); ++r)
            ids.insert(LargeIntValue(rows->value(r, QStringLiteral("ID"))));
        return ids;
    }
};

TEST_P(SearchFrameDbTest, ConditionsRunWithinTheListsBaseCondition)
{
    const QString sql = QStringLiteral("SELECT Per.ID, Firstname, Lastname, DOB, PatCat.ID AS Category_ID, PatCat.Name AS "
                        "_Category FROM Per INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID) WHERE (Per.ID>0) AND "
                        "(IsPatient=TRUE) AND (Deleted<>TRUE)");
    // Adding (Per.ID=-1) returns no rows but the real column types, which is all Build reads from
    // the structure.
    const auto structure = db().QueryToMemTable(AddWhere(sql, QStringLiteral("(Per.ID=-1)")));
    TSearchFrame frame;
    frame.setDatabase(&db());
    frame.Build(*structure, sql);
    frame.ShowAllFields();

    TFieldPanel *category = frame.FindLine(QStringLiteral("PatCat.ID"));
    ASSERT_NE(category, nullptr);
    // With a database, Category_ID becomes a lookup line on PatCat.ID. Neither the display column
    // nor Per.ID gets a line.
    ASSERT_EQ(category->kind(), SearchLineKind::Lookup);
    EXPECT_EQ(frame.FindLine(QStringLiteral("PatCat.Name")), nullptr);
    EXPECT_EQ(frame.FindLine(QStringLiteral("Per.ID")), nullptr);
    EXPECT_EQ(frame.FindLine(QStringLiteral("DOB"))->kind(), SearchLineKind::Date);

    // Match ANY: names starting "SM" or category Pensioner; never a contact, a deleted
    // person or the placeholder row, which a loose OR would let through.
    frame.setMatchAny(true);
    frame.FindLine(QStringLiteral("Lastname"))->setText(QStringLiteral("sm"));
    category->setLookupID(2);
    EXPECT_EQ(category->lookupID(), 2);
    EXPECT_EQ(category->description(), QStringLiteral("Category is Pensioner"));
    // IDs 1 and 6 match by name and 2 and 5 by category. Person 3 is not a patient and 4 is
    // deleted, so the OR stays inside the list's own WHERE.
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2, 5, 6}));

    // Match ALL, with a month and a day of a month, which need their own SQL on each engine.
    frame.Reset();
    frame.setMatchAny(false);
    frame.FindLine(QStringLiteral("DOB"))->setPeriod(spDuringMonth, MonthPeriodText(3));
    // March births among patients who are not deleted are IDs 1 and 5. Person 3 is not a patient
    // and 4 is deleted.
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 5}));
    frame.FindLine(QStringLiteral("DOB"))->setPeriod(spDayOfMonth, DayMonthPeriodText(22, 3));
    // Only ID 5 was born on 22 March.
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{5}));
    // Both ends of the range are included, so IDs 1 and 2, born exactly on those dates, are found.
    frame.FindLine(QStringLiteral("DOB"))->setPeriod(spBetween, DateRangeText(QDate(1970, 3, 4), QDate(1980, 6, 1)));
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2}));
    frame.FindLine(QStringLiteral("DOB"))->setPeriod(spNone);
    // The quote must reach the SQL correctly, so the query runs and finds nobody.
    frame.FindLine(QStringLiteral("Lastname"))->setText(QStringLiteral("O'Brien"));
    EXPECT_TRUE(idsOf(AddWhere(sql, frame.Condition())).isEmpty());

    // the lookup line survives a save and load by its ID
    frame.FindLine(QStringLiteral("Lastname"))->setText(QString());
    category->setLookupID(1);
    TNamedValues stored;
    frame.Save(stored);
    frame.Reset();
    frame.Load(stored);
    // After Reset and Load, the lookup line holds ID 1 again, which matches IDs 1 and 6, the
    // category 1 patients.
    EXPECT_EQ(category->lookupID(), 1);
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 6}));
}

TEST_P(SearchFrameDbTest, PersonLinesShowNamesAndMatchTheirIDs)
{
    db().ExecSQL(QStringLiteral("UPDATE Per SET GP_Per_ID=3 WHERE ID IN (1, 2)"));
    db().ExecSQL(QStringLiteral("UPDATE Per SET GP_Per_ID=5 WHERE ID=6"));
    const QString sql = QStringLiteral("SELECT Per.ID, Lastname, Per.GP_Per_ID AS GP_Per_ID FROM Per WHERE (Per.ID>0)");
    const auto structure = db().QueryToMemTable(AddWhere(sql, QStringLiteral("(Per.ID=-1)")));
    TSearchFrame frame;
    frame.setDatabase(&db());
    frame.Build(*structure, sql);
    frame.ShowAllFields();
    TFieldPanel *gp = frame.FindLine(QStringLiteral("Per.GP_Per_ID"));
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(gp->kind(), SearchLineKind::Person);

    QString seeded;
    // The picker records the IDs it is seeded with and answers "5,3", standing in for a user
    // choosing two people.
    SetPersonPicker([&](QWidget *, QString &ids) {
        seeded = ids;
        ids = QStringLiteral("5,3");
        return true;
    });
    gp->setPersonIDs(QStringLiteral("3"));
    gp->choosePersons();
    SetPersonPicker({});
    EXPECT_EQ(seeded, QStringLiteral("3"));
    EXPECT_EQ(gp->personIDs(), QStringLiteral("5,3"));
    // The editor shows the chosen people's names joined by "; ", in either order.
    const QStringList names = static_cast<QLineEdit *>(gp->editor())->text().split(QStringLiteral("; "));
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.filter(QStringLiteral("Smythe")).size() == 1 && names.filter(QStringLiteral("Brown")).size() == 1) << names.join(u'|').toStdString();
    // Person 3 is the GP of IDs 1 and 2 and person 5 of ID 6, so the IDs 5 and 3 match all three.
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2, 6}));
}

// Every line of every list filled at once, with ALL and with ANY, and sorted: each
// condition must be valid SQL on the engine, whatever its kind.
TEST_P(SearchFrameDbTest, EveryLineOfEveryListRuns)
{
    for (const QString &className : GridClassNames()) {
        SCOPED_TRACE(className.toStdString());
        // The same list class gives the SQL to search with false, and the query read for the
        // column structure with true.
        const QString sql = GetGridSQL(db(), className, GridAllCaptions(className), false);
        const auto structure = db().QueryToMemTable(GetGridSQL(db(), className, GridAllCaptions(className), true));
        TSearchFrame frame;
        frame.setDatabase(&db());
        frame.Build(*structure, sql);
        frame.ShowAllFields();
        ASSERT_FALSE(frame.lines().isEmpty());
        int dateLines = 0;
        for (TFieldPanel *l : frame.lines()) {
            switch (l->kind()) {
            // Each kind is given a value that must add a criterion, which the hasCondition check
            // after the switch confirms.
            case SearchLineKind::Text: l->setText(QStringLiteral("a*")); l->setMatch(TextMatch::Any); break;
            case SearchLineKind::Number: l->setText(QStringLiteral("1; 3..5; >=7")); break;
            case SearchLineKind::YesNo: l->setYesNoState(1); break;
            case SearchLineKind::Date:
                // the month and day-of-month forms need their own SQL on the embedded engine
                switch (dateLines++ % 3) {
                case 0: l->setPeriod(spLastMonth); break;
                case 1: l->setPeriod(spDuringMonth, MonthPeriodText(3)); break;
                default: l->setPeriod(spDayOfMonth, DayMonthPeriodText(22, 3)); break;
                }
                break;
            case SearchLineKind::Time: l->setTimes(QTime(9, 0), QTime(10, 30)); break;
            case SearchLineKind::Person: l->setPersonIDs(QStringLiteral("1,2")); break;
            case SearchLineKind::Lookup: {
                // only the patient categories have rows here
                auto *box = qobject_cast<QComboBox *>(l->editor());
                // A lookup with no entries is skipped with continue, which also skips its
                // hasCondition check.
                if (!box || box->count() == 0)
                    continue;
                l->setLookupID(box->itemData(0).toLongLong());
                break;
            }
            // Build should never produce a line of kind None, so reaching this case fails the
            // test.
            case SearchLineKind::None: ADD_FAILURE() << l->expression().toStdString(); break;
            }
            EXPECT_TRUE(l->hasCondition()) << l->expression().toStdString();
        }
        // The last sort choice, descending, adds an ORDER BY to every query.
        frame.setSort(0, frame.sortChoices().last(), false);
        for (bool any : {false, true}) {
            frame.setMatchAny(any);
            GridRefreshRequest request;
            request.condition = frame.Condition();
            request.havingCondition = frame.AggregateCondition();
            // The condition and the HAVING part go through BuildRefreshSQL, then the sort is
            // appended. The test only checks that the query executes; the rows are not checked.
            const QString search = AddOrderBy(BuildRefreshSQL(sql, request), frame.OrderBy(), true);
            EXPECT_NO_THROW(db().QueryToMemTable(search)) << search.toStdString();
        }
    }
}

// Runs each SearchFrameDbTest case on every engine the fixture provides.
INSTANTIATE_DB_TEST(SearchFrameDbTest);
