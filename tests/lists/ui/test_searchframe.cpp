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

using namespace Qt::StringLiterals;

namespace {

const QString kSql = u"SELECT Per.ID, Lastname, Code, Consent, DOB, AppTime, Per.GP_Per_ID AS GP_Per_ID, "
                     u"PatCat.ID AS Category_ID, PatCat.Name AS _Category, SUM(Total) AS TotalSpent "
                     u"FROM Per INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID)"_s;

TMemTable resultOf(const QVector<FieldDef> &columns)
{
    TMemTable t;
    t.setColumns(columns);
    return t;
}

TMemTable patientColumns()
{
    return resultOf({{u"ID"_s, FieldKind::LargeInt},
                     {u"Lastname"_s, FieldKind::String},
                     {u"Code"_s, FieldKind::Integer},
                     {u"Consent"_s, FieldKind::Boolean},
                     {u"DOB"_s, FieldKind::Date},
                     {u"AppTime"_s, FieldKind::Time},
                     {u"GP_Per_ID"_s, FieldKind::LargeInt},
                     {u"Category_ID"_s, FieldKind::LargeInt},
                     {u"_Category"_s, FieldKind::String},
                     {u"TotalSpent"_s, FieldKind::Money},
                     {u"Photo"_s, FieldKind::Blob}});
}

// Collects the message boxes a test provokes instead of showing them.
struct Boxes {
    QStringList texts;
    ScopedMessageAnswerer answerer = ScopedMessageAnswerer([this](const ShownMessage &m) {
        texts.append(m.text + u'|' + m.caption);
        return MessageAnswer(mrOk);
    });
};

class SearchFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        frame.Build(patientColumns(), kSql);
    }
    void TearDown() override
    {
        SetTextPrompt({});
        SetPersonPicker({});
        QLocale::setDefault(m_savedLocale);
    }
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
    EXPECT_EQ(expressions, (QStringList{u"Lastname"_s, u"Code"_s, u"Consent"_s, u"DOB"_s, u"AppTime"_s,
                                        u"Per.GP_Per_ID"_s, u"PatCat.ID"_s, u"SUM(Total)"_s}));
    EXPECT_EQ(line("lastname")->kind(), SearchLineKind::Text);
    EXPECT_EQ(line("Code")->kind(), SearchLineKind::Number);
    EXPECT_EQ(line("Consent")->kind(), SearchLineKind::YesNo);
    EXPECT_EQ(line("DOB")->kind(), SearchLineKind::Date);
    EXPECT_EQ(line("AppTime")->kind(), SearchLineKind::Time);
    EXPECT_EQ(line("Per.GP_Per_ID")->kind(), SearchLineKind::Person);
    // sort choices: every searchable column but the LARGEINT ones, "<No Sort>" first
    EXPECT_EQ(frame.sortChoices(), (QStringList{QString(), u"Lastname"_s, u"Code"_s, u"Consent"_s, u"DOB"_s,
                                                u"AppTime"_s, u"PatCat.Name"_s, u"SUM(Total)"_s}));
    EXPECT_EQ(frame.sortBox(0)->itemText(0), u"<No Sort>"_s);
    for (const TFieldPanel *l : frame.lines())
        EXPECT_FALSE(l->editor()->accessibleName().isEmpty()) << l->expression().toStdString();
}

TEST_F(SearchFrameTest, FavouritesDecideWhatCountsAndWhatIsShown)
{
    frame.SetFavourites(u"Lastname,DOB,,"_s);
    EXPECT_EQ(frame.FavouritesText(), u"Lastname,DOB"_s);
    frame.ShowFavourites();
    line("Lastname")->setText(u"sm"_s);
    EXPECT_TRUE(line("Lastname")->isVisible() || !frame.isVisible());
    EXPECT_TRUE(line("Code")->isHidden());
    EXPECT_EQ(line("DOB")->y(), TFieldPanel::LineStep);

    frame.ShowAllFields();
    line("Code")->setText(u"5"_s);
    line("Consent")->setYesNoState(1);
    // the number box takes only what number criteria are made of
    QTest::keyClicks(line("Code")->editor(), u"x>=a1"_s);
    EXPECT_EQ(line("Code")->text(), u"5>=1"_s);
    line("Code")->setText(u"5"_s);
    EXPECT_EQ(frame.Condition(), u"(UPPER(Lastname) LIKE 'SM%') AND ((Code IN (5))) AND (Consent = TRUE)"_s);
    EXPECT_EQ(line("Consent")->y(), 2 * TFieldPanel::LineStep);

    // back to favourites: the lines that disappear are cleared, so they cannot narrow the search unseen
    frame.ShowFavourites();
    EXPECT_EQ(frame.Condition(), u"(UPPER(Lastname) LIKE 'SM%')"_s);
    frame.ShowAllFields();
    EXPECT_EQ(line("Code")->text(), QString());
    EXPECT_EQ(line("Consent")->yesNoState(), 2);
}

TEST_F(SearchFrameTest, MatchAnyAndAggregates)
{
    frame.ShowAllFields();
    frame.setMatchAny(true);
    line("Lastname")->setText(u"a"_s);
    line("Lastname")->setMatch(TextMatch::Any);
    line("Code")->setText(u">10"_s);
    line("SUM(Total)")->setText(u"100..200"_s);
    line("AppTime")->setTimes(QTime(0, 0), QTime(23, 59, 59));
    EXPECT_EQ(frame.Condition(), u"((UPPER(Lastname) LIKE '%A%')  OR ((Code>10)))"_s);
    EXPECT_EQ(frame.AggregateCondition(), u"((SUM(Total) BETWEEN 100 AND 200))"_s);
    EXPECT_EQ(frame.Description(), u"Lastname contains \"a\"  OR Code is >10  OR TotalSpent is 100..200"_s);

    frame.setSort(0, u"dob"_s, false);
    frame.setSort(2, u"Lastname"_s, true);
    EXPECT_EQ(frame.OrderBy(), u"DOB DESC, Lastname NOCASE"_s);

    // a line whose column left the result stops counting
    frame.MarkShown(resultOf({{u"Lastname"_s, FieldKind::String}}), kSql);
    EXPECT_EQ(frame.Condition(), u"(UPPER(Lastname) LIKE '%A%')"_s);
}

TEST_F(SearchFrameTest, SaveAndLoadRestoreEveryKind)
{
    frame.ShowAllFields();
    frame.SetFavourites(u"Lastname,Consent"_s);
    line("Lastname")->setText(u"O'Br|en"_s);
    line("Lastname")->setMatch(TextMatch::Exact);
    line("Code")->setText(u"1,3;10..20"_s);
    line("Consent")->setYesNoState(0);
    line("DOB")->setPeriod(spDuringMonth, u"MONTH=March"_s);
    line("AppTime")->setTimes(QTime(9, 30), QTime(17, 0, 59));
    line("Per.GP_Per_ID")->setPersonIDs(u"12, 7"_s);
    frame.setSort(1, u"PatCat.Name"_s, false);
    const QString condition = frame.Condition();
    const QString description = frame.Description();

    TNamedValues stored;
    stored.setValue(u"Values"_s, u"Stale"_s, u"gone"_s);
    frame.Save(stored);
    EXPECT_FALSE(stored.contains(u"Values"_s, u"Stale"_s));
    EXPECT_EQ(stored.value(u"Values"_s, u"Lastname"_s), u"O'Br|en|2"_s);
    EXPECT_EQ(stored.value(u"Values"_s, u"Per.GP_Per_ID"_s), u"12,7|"_s);
    EXPECT_EQ(stored.value(u"Sorting"_s, u"Sort2_Field"_s), u"PatCat.Name"_s);

    TSearchFrame other;
    other.Build(patientColumns(), kSql);
    other.ShowAllFields();
    other.FindLine(u"Code"_s)->setText(u"99"_s); // cleared by the load
    other.Load(TNamedValues::fromText(stored.toText()));
    EXPECT_EQ(other.Condition(), condition);
    EXPECT_EQ(other.Description(), description);
    EXPECT_EQ(other.FavouritesText(), u"Lastname,Consent"_s);
    EXPECT_EQ(other.FindLine(u"Lastname"_s)->match(), TextMatch::Exact);
    EXPECT_EQ(other.FindLine(u"Per.GP_Per_ID"_s)->personIDs(), u"12,7"_s);
    EXPECT_EQ(other.sortExpression(1), u"PatCat.Name"_s);
    EXPECT_FALSE(other.sortAscending(1));
    EXPECT_TRUE(other.sortAscending(0));
    EXPECT_EQ(other.OrderBy(), u"PatCat.Name DESC NOCASE"_s);
}

TEST_F(SearchFrameTest, FixedPeriodsAreRecomputedOnLoadAndBadValuesAreReported)
{
    frame.ShowAllFields();
    TNamedValues stored;
    stored.setValue(u"Values"_s, u"DOB"_s, u"Today|01/01/1999"_s);
    stored.setValue(u"Values"_s, u"Consent"_s, u"7|"_s);
    stored.setValue(u"Values"_s, u"Per.GP_Per_ID"_s, u"1) OR (1=1|"_s);
    stored.setValue(u"Values"_s, u"Code"_s, u"12|"_s);
    Boxes boxes;
    frame.Load(stored);
    EXPECT_EQ(line("DOB")->periodText(), DateText(QDate::currentDate()));
    EXPECT_EQ(line("Code")->text(), u"12"_s); // the load goes on after a bad value
    EXPECT_EQ(line("Per.GP_Per_ID")->personIDs(), QString());
    ASSERT_EQ(boxes.texts.size(), 2);
    for (const QString &t : boxes.texts)
        EXPECT_TRUE(t.startsWith(u"Error reading search value : "_s)) << t.toStdString();
}

TEST_F(SearchFrameTest, MonthPromptsCheckTheAnswer)
{
    frame.ShowAllFields();
    TFieldPanel *dob = line("DOB");
    QString answer;
    SetTextPrompt([&](QWidget *, const QString &, const QString &, QString &text) {
        text = answer;
        return true;
    });
    Boxes boxes;
    answer = u"ju"_s;
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->period(), spNone);
    answer = u"sept"_s;
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->periodText(), u"MONTH=September"_s);
    answer = u"31/13"_s;
    dob->askPeriod(spDayOfMonth);
    EXPECT_EQ(dob->period(), spNone);
    answer = u"7 / oct"_s;
    dob->askPeriod(spDayOfMonth);
    EXPECT_EQ(dob->periodText(), u"DAY=7 MONTH=October"_s);
    // choosing in the box asks; fixed periods fill their dates at once
    auto *box = qobject_cast<QComboBox *>(dob->editor());
    ASSERT_NE(box, nullptr);
    answer = u"may"_s;
    emit box->activated(spDuringMonth);
    EXPECT_EQ(dob->periodText(), u"MONTH=May"_s);
    emit box->activated(spLastMonth);
    EXPECT_EQ(dob->periodText(), PeriodText(spLastMonth));
    answer = QString(); // an empty answer leaves the box blank
    dob->askPeriod(spDuringMonth);
    EXPECT_EQ(dob->period(), spNone);
    EXPECT_EQ(boxes.texts,
              (QStringList{u"Please enter either the number of the month (e.g. 1 for January) or then\rname of the "
                           u"month. You can use abbreviations (e.g. \"Feb\" = February)|Invalid Month"_s,
                           u"Please enter the day and month in the format DD/MM.\r(e.g. \"7/10\" or \"7/oct\" would "
                           u"be the 7th of October)|Invalid Day/Month"_s}));
}

TEST_F(SearchFrameTest, ButtonsRaiseTheOwnersEvents)
{
    QSignalSpy search(&frame, &TSearchFrame::searchRequested);
    QSignalSpy all(&frame, &TSearchFrame::showAllRequested);
    QSignalSpy quick(&frame, &TSearchFrame::quickSearchRequested);
    frame.searchButton()->click();
    frame.showAllButton()->click();
    frame.quickSearchButton()->click(); // empty box: show all
    frame.setQuickText(u"smith"_s);
    frame.quickSearchButton()->click();
    frame.quickShowAllButton()->click();
    QTest::keyClick(line("Lastname")->editor(), Qt::Key_Return); // Enter in a criterion searches
    QTest::keyClick(frame.quickSearchBox(), Qt::Key_Return);
    EXPECT_EQ(search.count(), 2);
    EXPECT_EQ(all.count(), 3);
    EXPECT_EQ(quick.count(), 2);
    EXPECT_EQ(frame.quickText(), u"smith"_s);

    EXPECT_TRUE(frame.cancelButton()->isHidden());
    frame.SetDialogMode(true);
    EXPECT_FALSE(frame.cancelButton()->isHidden());
    EXPECT_EQ(frame.searchButton()->text(), u"OK"_s);
    EXPECT_TRUE(frame.searchButton()->isDefault());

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
    TSearchFrame inDialog(&dialog);
    inDialog.ShowQuickSearch();
    EXPECT_EQ(inDialog.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(SearchFrameTest, ResetClearsAndSetsTheClinic)
{
    TSearchFrame clinics;
    clinics.setCurrentClinicSource([] { return qint64(3); });
    clinics.Build(resultOf({{u"Clinic_ID"_s, FieldKind::LargeInt}, {u"Lastname"_s, FieldKind::String}}),
                  u"SELECT Clinic_ID, Lastname FROM Per"_s);
    clinics.ShowAllFields();
    clinics.FindLine(u"Lastname"_s)->setText(u"x"_s);
    clinics.Reset();
    // without a database the clinic line is a number line
    EXPECT_EQ(clinics.Condition(), u"((Clinic_ID IN (3)))"_s);
}

// ---- on both engines -------------------------------------------------------------

class SearchFrameDbTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InstallLookupHooks();
        CreateDatabaseSchema(db(), u"Search"_s);
        db().ExecSQL(u"INSERT INTO PatCat (ID, Name, Color, CR_Staff_ID, UP_Staff_ID) VALUES "
                     u"(1, 'Sports', 0, 0, 0), (2, 'Pensioner', 0, 0, 0)"_s);
        addPerson(1, u"Smith"_s, 1, true, false, false, QDate(1970, 3, 4));
        addPerson(2, u"Jones"_s, 2, true, false, false, QDate(1980, 6, 1));
        addPerson(3, u"Smythe"_s, 2, false, true, false, QDate(1990, 3, 9));  // a contact
        addPerson(4, u"Smith"_s, 2, true, false, true, QDate(1960, 3, 1));    // in the recycle bin
        addPerson(5, u"Brown"_s, 2, true, true, false, QDate(2001, 3, 22));   // patient and contact
        addPerson(6, u"Small"_s, 1, true, false, false, QDate());
    }

    void addPerson(qint64 id, const QString &lastname, qint64 category, bool patient, bool contact, bool deleted,
                   const QDate &dob)
    {
        db().ExecSQL(u"INSERT INTO Per (ID, Lastname, Firstname, PatCat_ID, IsPatient, IsContact, Deleted, DOB, "
                     u"CR_Staff_ID, UP_Staff_ID) VALUES ("_s
                     + SQLInt(id) + u", "_s + SQLStr(lastname) + u", 'Ann', "_s + SQLInt(category) + u", "_s
                     + SQLBool(patient) + u", "_s + SQLBool(contact) + u", "_s + SQLBool(deleted) + u", "_s
                     + SQLDate(dob) + u", 0, 0)"_s);
    }

    QSet<qint64> idsOf(const QString &sql)
    {
        QSet<qint64> ids;
        const auto rows = db().QueryToMemTable(sql);
        for (int r = 0; r < rows->rowCount(); ++r)
            ids.insert(LargeIntValue(rows->value(r, u"ID"_s)));
        return ids;
    }
};

TEST_P(SearchFrameDbTest, ConditionsRunWithinTheListsBaseCondition)
{
    const QString sql = u"SELECT Per.ID, Firstname, Lastname, DOB, PatCat.ID AS Category_ID, PatCat.Name AS "
                        u"_Category FROM Per INNER JOIN PatCat ON (Per.PatCat_ID = PatCat.ID) WHERE (Per.ID>0) AND "
                        u"(IsPatient=TRUE) AND (Deleted<>TRUE)"_s;
    const auto structure = db().QueryToMemTable(AddWhere(sql, u"(Per.ID=-1)"_s));
    TSearchFrame frame;
    frame.setDatabase(&db());
    frame.Build(*structure, sql);
    frame.ShowAllFields();

    TFieldPanel *category = frame.FindLine(u"PatCat.ID"_s);
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->kind(), SearchLineKind::Lookup);
    EXPECT_EQ(frame.FindLine(u"PatCat.Name"_s), nullptr);
    EXPECT_EQ(frame.FindLine(u"Per.ID"_s), nullptr);
    EXPECT_EQ(frame.FindLine(u"DOB"_s)->kind(), SearchLineKind::Date);

    // Match ANY: names starting "SM" or category Pensioner; never a contact, a deleted
    // person or the placeholder row, which a loose OR would let through.
    frame.setMatchAny(true);
    frame.FindLine(u"Lastname"_s)->setText(u"sm"_s);
    category->setLookupID(2);
    EXPECT_EQ(category->lookupID(), 2);
    EXPECT_EQ(category->description(), u"Category is Pensioner"_s);
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2, 5, 6}));

    // Match ALL, with a month and a day of a month, which need their own SQL on each engine.
    frame.Reset();
    frame.setMatchAny(false);
    frame.FindLine(u"DOB"_s)->setPeriod(spDuringMonth, MonthPeriodText(3));
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 5}));
    frame.FindLine(u"DOB"_s)->setPeriod(spDayOfMonth, DayMonthPeriodText(22, 3));
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{5}));
    frame.FindLine(u"DOB"_s)->setPeriod(spBetween, DateRangeText(QDate(1970, 3, 4), QDate(1980, 6, 1)));
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2}));
    frame.FindLine(u"DOB"_s)->setPeriod(spNone);
    frame.FindLine(u"Lastname"_s)->setText(u"O'Brien"_s);
    EXPECT_TRUE(idsOf(AddWhere(sql, frame.Condition())).isEmpty());

    // the lookup line survives a save and load by its ID
    frame.FindLine(u"Lastname"_s)->setText(QString());
    category->setLookupID(1);
    TNamedValues stored;
    frame.Save(stored);
    frame.Reset();
    frame.Load(stored);
    EXPECT_EQ(category->lookupID(), 1);
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 6}));
}

TEST_P(SearchFrameDbTest, PersonLinesShowNamesAndMatchTheirIDs)
{
    db().ExecSQL(u"UPDATE Per SET GP_Per_ID=3 WHERE ID IN (1, 2)"_s);
    db().ExecSQL(u"UPDATE Per SET GP_Per_ID=5 WHERE ID=6"_s);
    const QString sql = u"SELECT Per.ID, Lastname, Per.GP_Per_ID AS GP_Per_ID FROM Per WHERE (Per.ID>0)"_s;
    const auto structure = db().QueryToMemTable(AddWhere(sql, u"(Per.ID=-1)"_s));
    TSearchFrame frame;
    frame.setDatabase(&db());
    frame.Build(*structure, sql);
    frame.ShowAllFields();
    TFieldPanel *gp = frame.FindLine(u"Per.GP_Per_ID"_s);
    ASSERT_NE(gp, nullptr);
    ASSERT_EQ(gp->kind(), SearchLineKind::Person);

    QString seeded;
    SetPersonPicker([&](QWidget *, QString &ids) {
        seeded = ids;
        ids = u"5,3"_s;
        return true;
    });
    gp->setPersonIDs(u"3"_s);
    gp->choosePersons();
    SetPersonPicker({});
    EXPECT_EQ(seeded, u"3"_s);
    EXPECT_EQ(gp->personIDs(), u"5,3"_s);
    const QStringList names = static_cast<QLineEdit *>(gp->editor())->text().split(u"; "_s);
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.filter(u"Smythe"_s).size() == 1 && names.filter(u"Brown"_s).size() == 1) << names.join(u'|').toStdString();
    EXPECT_EQ(idsOf(AddWhere(sql, frame.Condition())), (QSet<qint64>{1, 2, 6}));
}

// Every line of every list filled at once, with ALL and with ANY, and sorted: each
// condition must be valid SQL on the engine, whatever its kind.
TEST_P(SearchFrameDbTest, EveryLineOfEveryListRuns)
{
    for (const QString &className : GridClassNames()) {
        SCOPED_TRACE(className.toStdString());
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
            case SearchLineKind::Text: l->setText(u"a*"_s); l->setMatch(TextMatch::Any); break;
            case SearchLineKind::Number: l->setText(u"1; 3..5; >=7"_s); break;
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
            case SearchLineKind::Person: l->setPersonIDs(u"1,2"_s); break;
            case SearchLineKind::Lookup: {
                // only the patient categories have rows here
                auto *box = qobject_cast<QComboBox *>(l->editor());
                if (!box || box->count() == 0)
                    continue;
                l->setLookupID(box->itemData(0).toLongLong());
                break;
            }
            case SearchLineKind::None: ADD_FAILURE() << l->expression().toStdString(); break;
            }
            EXPECT_TRUE(l->hasCondition()) << l->expression().toStdString();
        }
        frame.setSort(0, frame.sortChoices().last(), false);
        for (bool any : {false, true}) {
            frame.setMatchAny(any);
            GridRefreshRequest request;
            request.condition = frame.Condition();
            request.havingCondition = frame.AggregateCondition();
            const QString search = AddOrderBy(BuildRefreshSQL(sql, request), frame.OrderBy(), true);
            EXPECT_NO_THROW(db().QueryToMemTable(search)) << search.toStdString();
        }
    }
}

INSTANTIATE_DB_TEST(SearchFrameDbTest);
