/*
 * Builds a search panel whose rows each hold one field's criterion, turned into SQL conditions,
 * readable descriptions and stored values. TFieldPanel is one row: its kind picks its editors in
 * buildEditors, and the condition, description, value and setter methods all switch on that same
 * kind. TSearchFrame makes a row per searchable column of a result in Build, hides the rows
 * MarkShown leaves out, and places the rows itself in a scroll area. It has two faces, a quick bar
 * and a full panel; the full panel switches between criterion lines and a three-level sort page.
 * BeginUpdate/EndUpdate nest a counter so that layout runs once, when the outermost update ends,
 * and each layout clears every row it hides.
 */
#include "lists/ui/searchframe.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/dmdb.h"
#include "data/memtable.h"
#include "lists/ui/personpicker.h"
#include "records/personops.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// Every caption label gets this fixed width, so the editors of all lines start in one column.
constexpr int CaptionWidth = 150;
// fitPanel uses this as the lowest height of the quick face when the quick bar's size hint is
// smaller.
constexpr int QuickBarFallbackHeight = 28;

// DayStart and DayEnd bound the default time range, a whole day, which clear and setTimes fall
// back to.
const QTime DayStart(0, 0, 0);
const QTime DayEnd(23, 59, 59);

// Writes seconds too, so readTime reads the value back with its first format.
QString timeValue(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// Tries "HH:mm:ss" first and then "HH:mm", so a stored "08:15:00" and a typed "08:15" both parse;
// anything else throws EAmbrovexError, which Load catches.
QTime readTime(const QString &text)
{
    QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm"));
    if (!t.isValid())
        throw EAmbrovexError(QStringLiteral("\"") + text + QStringLiteral("\" is not a valid time"));
    return t;
}

// Both bounds are inclusive: readInt("2", 0, 2) gives 2, while readInt("3", 0, 2) or readInt("x",
// 0, 2) throws.
int readInt(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        throw EAmbrovexError(QStringLiteral("\"") + text + QStringLiteral("\" is not a valid setting"));
    return n;
}

// The characters number criteria are made of, plus the locale's decimal separator.
QValidator *numberValidator(QObject *parent)
{
    // The separator is escaped because it goes inside a character class, where some characters
    // have special meaning.
    const QString sep = QRegularExpression::escape(QLocale().decimalPoint());
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ,\\-.;<=>") + sep + QStringLiteral("]*")), parent);
}

} // namespace

// ---- TFieldPanel ------------------------------------------------------------------

TFieldPanel::TFieldPanel(TSearchFrame *owner, const QString &expression, const QString &caption,
                         FieldKind fieldKind, SearchLineKind kind, bool withFavourite, TdmDB *db, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_expression(expression), m_caption(caption), m_fieldKind(fieldKind),
      m_kind(kind), m_db(db)
{
    // Each line has a fixed height, so LayoutLines can place the lines by absolute offsets.
    setFixedHeight(LineHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    // Without the star, favouriteBox returns null and isFavourite is false, so these lines never
    // count as favourites.
    if (withFavourite) {
        m_favourite = new QToolButton(this);
        m_favourite->setCheckable(true);
        m_favourite->setAutoRaise(true);
        m_favourite->setText(QStringLiteral("\u2606"));
        m_favourite->setToolTip(QStringLiteral("Click to select whether this field is a favourite"));
        m_favourite->setAccessibleName(caption + QStringLiteral(" is a favourite"));
        // The star's glyph follows its check state: hollow when off, filled when on.
        connectGuarded(m_favourite, &QToolButton::toggled, this,
                       [this](bool on) { m_favourite->setText(on ? QStringLiteral("\u2605") : QStringLiteral("\u2606")); });
        row->addWidget(m_favourite);
    }
    // buildEditors appends to the layout made above, so it has to run after that layout exists.
    buildEditors(db);
}

// Text lines also own a combo (their match choice), so the kind check limits unhooking to lookup
// lines, the only ones Hook is called for.
TFieldPanel::~TFieldPanel()
{
    if (m_db && m_combo && m_kind == SearchLineKind::Lookup)
        m_db->Unhook(m_combo);
}

// Creates the editors for m_kind and sets m_editor (the main widget) and m_second where there is
// one; the pointers a kind does not use stay null, so the other methods check m_kind before using
// them.
void TFieldPanel::buildEditors(TdmDB *db)
{
    // This is the row layout the constructor made.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // At most one caption per line is kept in m_label; its buddy takes the caption's mnemonic
    // focus.
    auto addLabel = [&](const QString &text, QWidget *buddy) {
        m_label = new QLabel(text, this);
        m_label->setFixedWidth(CaptionWidth);
        m_label->setBuddy(buddy);
        row->addWidget(m_label);
    };
    switch (m_kind) {
    case SearchLineKind::Text:
    case SearchLineKind::Number: {
        m_edit = new QLineEdit(this);
        m_edit->setAccessibleName(m_caption);
        addLabel(m_caption, m_edit);
        row->addWidget(m_edit, 1);
        m_editor = m_edit;
        // Enter in a criterion searches, as the default button of the panel would.
        connectGuarded(m_edit, &QLineEdit::returnPressed, m_owner, &TSearchFrame::PerformSearch);
        // Number lines stop here, so they get no match combo and m_combo stays null for them.
        if (m_kind == SearchLineKind::Number) {
            m_edit->setValidator(numberValidator(m_edit));
            m_edit->setToolTip(QStringLiteral("Numbers, lists (1, 3), ranges (10..20) or comparisons (>=100)"));
            break;
        }
        // The order Start, Any, Exact is what match() and setMatch use, casting TextMatch to and
        // from the index.
        m_combo = new QComboBox(this);
        m_combo->addItems({QStringLiteral("Start"), QStringLiteral("Any"), QStringLiteral("Exact")});
        m_combo->setAccessibleName(m_caption + QStringLiteral(" match"));
        m_combo->setToolTip(QStringLiteral("Match"));
        row->addWidget(m_combo);
        m_second = m_combo;
        break;
    }
    case SearchLineKind::YesNo:
        // The partial state means "either", yesNoState 2, which yields no condition.
        m_check = new QCheckBox(m_caption + QStringLiteral(" is (TRUE / FALSE)"), this);
        m_check->setTristate(true);
        m_check->setCheckState(Qt::PartiallyChecked);
        m_check->setAccessibleName(m_caption);
        row->addWidget(m_check, 1);
        m_editor = m_check;
        break;
    case SearchLineKind::Date: {
        m_combo = new QComboBox(this);
        // The combo index is used as the period number by period() and setPeriod, so the names
        // must come in period order.
        m_combo->addItems(SearchPeriodNames());
        m_combo->setMaxVisibleItems(spPeriodCount);
        m_combo->setAccessibleName(m_caption + QStringLiteral(" period"));
        addLabel(m_caption + QStringLiteral(" is"), m_combo);
        row->addWidget(m_combo);
        m_edit = new QLineEdit(this);
        // The dates box is filled only by setPeriod, either from the user's answer in askPeriod or
        // from the period itself.
        m_edit->setReadOnly(true);
        m_edit->setAccessibleName(m_caption + QStringLiteral(" dates"));
        row->addWidget(m_edit, 1);
        m_editor = m_combo;
        m_second = m_edit;
        // activated also fires when the drop-down closes on the entry already chosen,
        // which is how the user asks for new dates.
        connectGuarded(m_combo, &QComboBox::activated, this, [this](int index) { askPeriod(index); });
        break;
    }
    case SearchLineKind::Time: {
        // The time editors start at the whole day.
        m_time1 = new QTimeEdit(DayStart, this);
        m_time2 = new QTimeEdit(DayEnd, this);
        for (QTimeEdit *t : {m_time1, m_time2})
            t->setDisplayFormat(QStringLiteral("HH:mm"));
        m_time1->setAccessibleName(m_caption + QStringLiteral(" from"));
        m_time2->setAccessibleName(m_caption + QStringLiteral(" to"));
        addLabel(m_caption + QStringLiteral(" between"), m_time1);
        row->addWidget(m_time1);
        auto *andLabel = new QLabel(QStringLiteral("and"), this);
        andLabel->setBuddy(m_time2);
        row->addWidget(andLabel);
        row->addWidget(m_time2);
        row->addStretch(1);
        m_editor = m_time1;
        m_second = m_time2;
        break;
    }
    case SearchLineKind::Person: {
        m_edit = new QLineEdit(this);
        m_edit->setReadOnly(true);
        m_edit->setAccessibleName(m_caption);
        // The box is read-only; the filter turns a double-click or a typed letter or digit into
        // the person picker.
        m_edit->installEventFilter(this);
        addLabel(m_caption, m_edit);
        row->addWidget(m_edit, 1);
        m_button = new QToolButton(this);
        m_button->setText(QStringLiteral("..."));
        m_button->setAccessibleName(QStringLiteral("Choose ") + m_caption);
        connectGuarded(m_button, &QToolButton::clicked, this, &TFieldPanel::choosePersons);
        row->addWidget(m_button);
        m_editor = m_edit;
        break;
    }
    case SearchLineKind::Lookup: {
        m_combo = new QComboBox(this);
        m_combo->setAccessibleName(m_caption);
        m_combo->setToolTip(QStringLiteral("Delete clears the choice"));
        // The filter lets Delete or Backspace clear the choice.
        m_combo->installEventFilter(this);
        addLabel(m_caption, m_combo);
        row->addWidget(m_combo, 1);
        m_editor = m_combo;
        LookupList which;
        // Without a database, or when the expression has no lookup list, the combo stays empty and
        // the line cannot produce an ID.
        if (db && LookupListForExpression(m_expression, &which))
            Lookups::Hook(*db, m_combo, which);
        // No selection (-1) is the "no condition" state that lookupID reports as -1.
        m_combo->setCurrentIndex(-1);
        break;
    }
    case SearchLineKind::None: break;
    }
}

// Returning true swallows the event, so a key that opened the picker never reaches the read-only
// box, and Delete never reaches the combo's own handling.
bool TFieldPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && m_kind == SearchLineKind::Person) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            choosePersons();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // Only printable letters or digits open the picker; navigation keys such as Tab pass
            // through.
            if (!text.isEmpty() && text.at(0).isLetterOrNumber()) {
                choosePersons();
                return true;
            }
        }
    }
    if (watched == m_combo && m_kind == SearchLineKind::Lookup && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            m_combo->setCurrentIndex(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Lines built without a star are never favourites.
bool TFieldPanel::isFavourite() const
{
    return m_favourite && m_favourite->isChecked();
}

void TFieldPanel::setFavourite(bool on)
{
    if (m_favourite)
        m_favourite->setChecked(on);
}

QWidget *TFieldPanel::favouriteBox() const
{
    return m_favourite;
}

// Each kind goes back to the state that gives no condition; a Text line also resets its match to
// Start.
void TFieldPanel::clear()
{
    switch (m_kind) {
    case SearchLineKind::Text:
        m_edit->clear();
        m_combo->setCurrentIndex(int(TextMatch::Start));
        break;
    case SearchLineKind::Number: m_edit->clear(); break;
    case SearchLineKind::YesNo: m_check->setCheckState(Qt::PartiallyChecked); break;
    case SearchLineKind::Date:
        m_combo->setCurrentIndex(spNone);
        m_edit->clear();
        break;
    case SearchLineKind::Time:
        m_time1->setTime(DayStart);
        m_time2->setTime(DayEnd);
        break;
    case SearchLineKind::Person:
        m_personIDs.clear();
        m_edit->clear();
        break;
    case SearchLineKind::Lookup: m_combo->setCurrentIndex(-1); break;
    case SearchLineKind::None: break;
    }
}

// Adds the line's caption to a friendly error's text after a "|", so the message names the field
// and not the expression; other exception types pass through unchanged.
QString TFieldPanel::numberCondition(const QString &criteria) const
{
    // The complaint names the line as the user sees it, not its SQL.
    try {
        return NumericCriteria(m_expression, criteria);
    } catch (const EFriendlyException &e) {
        throw EFriendlyException(e.text() + QStringLiteral("|Invalid Criteria for ") + m_caption);
    }
}

// Passes the line's current values to the builder for its kind; None lines give an empty
// condition.
QString TFieldPanel::condition() const
{
    switch (m_kind) {
    case SearchLineKind::Text: return TextCondition(m_expression, m_edit->text(), match());
    case SearchLineKind::Number: return numberCondition(m_edit->text());
    case SearchLineKind::YesNo: return YesNoCondition(m_expression, yesNoState());
    case SearchLineKind::Date: return DateCondition(m_expression, period(), periodText());
    case SearchLineKind::Time: return TimeCondition(m_expression, timeFrom(), timeTo());
    case SearchLineKind::Person: return PersonCondition(m_expression, m_personIDs);
    case SearchLineKind::Lookup: return LookupCondition(m_expression, lookupID());
    case SearchLineKind::None: break;
    }
    return QString();
}

// Date and Time lines ask their condition builders, so they count only when those builders return
// a non-empty condition for the current values.
bool TFieldPanel::hasCondition() const
{
    switch (m_kind) {
    case SearchLineKind::Text:
    case SearchLineKind::Number: return !m_edit->text().trimmed().isEmpty();
    // 2 is the partial state, "either".
    case SearchLineKind::YesNo: return yesNoState() != 2;
    case SearchLineKind::Date: return !DateCondition(m_expression, period(), periodText()).isEmpty();
    case SearchLineKind::Time: return !TimeCondition(m_expression, timeFrom(), timeTo()).isEmpty();
    case SearchLineKind::Person: return !m_personIDs.trimmed().isEmpty();
    case SearchLineKind::Lookup: return lookupID() >= 0;
    case SearchLineKind::None: break;
    }
    return false;
}

QString TFieldPanel::lookupName() const
{
    return m_combo && m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}

// Lines with no condition give an empty description.
QString TFieldPanel::description() const
{
    if (!hasCondition())
        return QString();
    switch (m_kind) {
    case SearchLineKind::Text: return TextDescription(m_caption, m_edit->text());
    case SearchLineKind::Number: return ValueDescription(m_caption, m_edit->text());
    case SearchLineKind::Lookup: return ValueDescription(m_caption, lookupName());
    case SearchLineKind::YesNo: return YesNoDescription(m_caption, yesNoState());
    case SearchLineKind::Date: return DateDescription(m_caption, period(), periodText());
    case SearchLineKind::Time: return TimeDescription(m_caption, timeFrom(), timeTo());
    case SearchLineKind::Person: return PersonDescription(m_caption, m_personIDs);
    case SearchLineKind::None: break;
    }
    return QString();
}

// mainValue and secondValue form the pair that Save stores as "main|second" and setValues reads
// back; a Text line holding "smith" with Any matching is stored as "smith|1".
QString TFieldPanel::mainValue() const
{
    switch (m_kind) {
    case SearchLineKind::Text:
    case SearchLineKind::Number: return m_edit->text();
    case SearchLineKind::YesNo: return QString::number(yesNoState());
    // A Date line stores the period's display name, which setValues maps back through
    // SearchPeriodFromName.
    case SearchLineKind::Date: return m_combo->currentText();
    case SearchLineKind::Time: return timeValue(timeFrom());
    case SearchLineKind::Lookup: return lookupID() >= 0 ? QString::number(lookupID()) : QString();
    // Kept so that a saved report criterion still names its persons when read back.
    case SearchLineKind::Person: return m_personIDs;
    case SearchLineKind::None: break;
    }
    return QString();
}

// Only Text, Date and Time lines have a second value; for Time it is the end, e.g.
// "08:00:00|17:30:00".
QString TFieldPanel::secondValue() const
{
    switch (m_kind) {
    case SearchLineKind::Text: return QString::number(int(match()));
    case SearchLineKind::Date: return periodText();
    case SearchLineKind::Time: return timeValue(timeTo());
    default: return QString();
    }
}

// Stored values are checked as they are applied; bad input throws EAmbrovexError (or a friendly
// error for numbers), which Load reports per line.
void TFieldPanel::setValues(const QString &mainValue, const QString &secondValue)
{
    switch (m_kind) {
    case SearchLineKind::Text:
        setText(mainValue);
        // An empty second value keeps the current match.
        if (!secondValue.isEmpty())
            setMatch(TextMatch(readInt(secondValue, 0, 2)));
        break;
    case SearchLineKind::Number:
        // Stored criteria may come from anywhere: they must pass the numeric check.
        numberCondition(mainValue);
        setText(mainValue);
        break;
    case SearchLineKind::YesNo: setYesNoState(readInt(mainValue, 0, 2)); break;
    case SearchLineKind::Date: {
        // An unknown name maps to spNone; only an empty name may mean "no period".
        const int p = SearchPeriodFromName(mainValue);
        if (p == spNone && !mainValue.trimmed().isEmpty())
            throw EAmbrovexError(QStringLiteral("\"") + mainValue + QStringLiteral("\" is not a date period"));
        // The stored dates are used only for periods that ask the user; for the others setPeriod
        // works the text out again from today.
        setPeriod(p, PeriodAsksUser(p) ? secondValue : QString());
        break;
    }
    // Both ends must parse; a missing second value makes readTime throw.
    case SearchLineKind::Time: setTimes(readTime(mainValue), readTime(secondValue)); break;
    case SearchLineKind::Lookup:
        // An empty value clears the choice; an ID not among the combo's items also ends with no
        // selection in setLookupID.
        if (mainValue.trimmed().isEmpty()) {
            setLookupID(-1);
        } else {
            bool ok = false;
            const qint64 id = mainValue.trimmed().toLongLong(&ok);
            if (!ok)
                throw EAmbrovexError(QStringLiteral("\"") + mainValue + QStringLiteral("\" is not a valid ID"));
            setLookupID(id);
        }
        break;
    case SearchLineKind::Person:
        ParseIDList(mainValue); // raises on anything but whole numbers
        setPersonIDs(mainValue);
        break;
    case SearchLineKind::None: break;
    }
}

// Only Text and Number lines take text; Reset relies on this for a clinic line that is not a
// lookup.
void TFieldPanel::setText(const QString &text)
{
    if (m_edit && (m_kind == SearchLineKind::Text || m_kind == SearchLineKind::Number))
        m_edit->setText(text);
}

QString TFieldPanel::text() const
{
    return m_edit && (m_kind == SearchLineKind::Text || m_kind == SearchLineKind::Number) ? m_edit->text()
                                                                                          : QString();
}

void TFieldPanel::setMatch(TextMatch mode)
{
    if (m_kind == SearchLineKind::Text)
        m_combo->setCurrentIndex(int(mode));
}

TextMatch TFieldPanel::match() const
{
    // The index is bounded to 0..2, so an empty combo (-1) reads as Start.
    return m_kind == SearchLineKind::Text ? TextMatch(qBound(0, m_combo->currentIndex(), 2)) : TextMatch::Start;
}

// 1 checks the box, 0 unchecks it, and any other value gives the partial "either" state.
void TFieldPanel::setYesNoState(int state)
{
    if (m_check)
        m_check->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
}

int TFieldPanel::yesNoState() const
{
    if (!m_check)
        return 2;
    switch (m_check->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    default: return 2;
    }
}

// A period outside the combo's range falls back to spNone; e.g. 99 does. Periods that ask the user
// keep the given text, the others get the text PeriodText derives from the date.
void TFieldPanel::setPeriod(int period, const QString &periodText, const QDate &today)
{
    if (m_kind != SearchLineKind::Date)
        return;
    if (period < spNone || period >= spPeriodCount)
        period = spNone;
    m_combo->setCurrentIndex(period);
    m_edit->setText(PeriodAsksUser(period) ? periodText : PeriodText(period, today));
}

int TFieldPanel::period() const
{
    // With no selection (-1) the period reads as 0.
    return m_kind == SearchLineKind::Date ? qMax(0, m_combo->currentIndex()) : spNone;
}

QString TFieldPanel::periodText() const
{
    return m_kind == SearchLineKind::Date ? m_edit->text() : QString();
}

// Fills in the dates for the chosen period. Periods that ask the user prompt here, and cancelling,
// an empty answer or a bad one leaves the text empty, which drops the line back to spNone, so an
// asking period is never left without dates. Any other period is set directly.
void TFieldPanel::askPeriod(int period)
{
    if (m_kind != SearchLineKind::Date)
        return;
    QString text;
    switch (period) {
    case spBetween:
    case spOnDate:
    case spOnOrAfter:
    case spOnOrBefore: {
        // The picker opens with today at both ends.
        QDate from = QDate::currentDate();
        QDate to = from;
        const bool single = period != spBetween;
        if (PickDateRange(this, m_caption, single, from, to) && from.isValid())
            text = single ? DateText(from) : DateRangeText(from, to.isValid() && to >= from ? to : from);
        break;
    }
    case spDuringMonth: {
        QString answer;
        // A false result means the prompt was cancelled, and the line resets to spNone below.
        if (!PromptText(this, QStringLiteral("Enter Month"), QStringLiteral("Please enter month name or number..."), answer))
            break;
        if (answer.trimmed().isEmpty())
            break;
        const int month = ParseMonthInput(answer);
        // ParseMonthInput reports failure with a value below 1.
        if (month < 1) {
            ShowWarning(QStringLiteral("Please enter either the number of the month (e.g. 1 for January) or then\rname of the "
                        "month. You can use abbreviations (e.g. \"Feb\" = February)"),
                        QStringLiteral("Invalid Month"));
            break;
        }
        text = MonthPeriodText(month);
        break;
    }
    case spDayOfMonth: {
        QString answer;
        if (!PromptText(this, QStringLiteral("Enter Day/Month"), QStringLiteral("Enter day and month in format DD/MM..."), answer))
            break;
        if (answer.trimmed().isEmpty())
            break;
        // ParseDayMonthInput fills day and month only when it returns true.
        int day = 0, month = 0;
        if (!ParseDayMonthInput(answer, &day, &month)) {
            ShowWarning(QStringLiteral("Please enter the day and month in the format DD/MM.\r(e.g. \"7/10\" or \"7/oct\" would be "
                        "the 7th of October)"),
                        QStringLiteral("Invalid Day/Month"));
            break;
        }
        text = DayMonthPeriodText(day, month);
        break;
    }
    default:
        setPeriod(period);
        return;
    }
    if (text.isEmpty())
        setPeriod(spNone);
    else
        setPeriod(period, text);
}

// An invalid time on either end is replaced by the whole-day bound, so a line can never hold an
// empty time.
void TFieldPanel::setTimes(const QTime &from, const QTime &to)
{
    if (m_kind != SearchLineKind::Time)
        return;
    m_time1->setTime(from.isValid() ? from : DayStart);
    m_time2->setTime(to.isValid() ? to : DayEnd);
}

QTime TFieldPanel::timeFrom() const
{
    return m_time1 ? m_time1->time() : QTime();
}

QTime TFieldPanel::timeTo() const
{
    return m_time2 ? m_time2->time() : QTime();
}

void TFieldPanel::setPersonIDs(const QString &ids)
{
    if (m_kind != SearchLineKind::Person)
        return;
    // The IDs are normalised by SQLIDList, and a "-1" result is stored as no IDs, so hasCondition
    // is false for it.
    m_personIDs = SQLIDList(ids) == QStringLiteral("-1") ? QString() : SQLIDList(ids);
    QString names = m_personIDs;
    // A line without its own database uses the global one; names replace the IDs only while it is
    // connected, and the tooltip always keeps the raw IDs.
    TdmDB *db = m_db ? m_db.data() : Globals::dmDB;
    if (!m_personIDs.isEmpty() && db && db->Connected())
        names = PersonNames(*db, m_personIDs, CurrentNameFormat());
    m_edit->setText(names);
    m_edit->setToolTip(m_personIDs);
}

// The picker edits a copy, so cancelling leaves the current persons unchanged.
void TFieldPanel::choosePersons()
{
    QString ids = m_personIDs;
    if (PickPersons(this, ids))
        setPersonIDs(ids);
}

// Searches the items' data for the ID in order; a negative ID skips the loop and clears the
// choice, and an ID not in the list (say 7 when only 1..5 are loaded) also leaves no selection.
void TFieldPanel::setLookupID(qint64 id)
{
    if (m_kind != SearchLineKind::Lookup)
        return;
    int index = -1;
    for (int i = 0; i < m_combo->count() && id >= 0; ++i)
        if (m_combo->itemData(i).toLongLong() == id) {
            index = i;
            break;
        }
    m_combo->setCurrentIndex(index);
}

// -1 means no choice; the item data holds the ID.
qint64 TFieldPanel::lookupID() const
{
    if (m_kind != SearchLineKind::Lookup || m_combo->currentIndex() < 0)
        return -1;
    return m_combo->currentData().toLongLong();
}

// ---- TSearchFrame -------------------------------------------------------------------

TSearchFrame::TSearchFrame(QWidget *parent) : QWidget(parent)
{
    // The full face is shown by default, once all widgets exist.
    buildUi();
    ShowFullSearch();
}

TSearchFrame::~TSearchFrame() = default;

// database() falls back to the global database when none is set or the one set has gone.
void TSearchFrame::setDatabase(TdmDB *db)
{
    m_db = db;
}

TdmDB *TSearchFrame::database() const
{
    return m_db ? m_db.data() : Globals::dmDB;
}

// Builds both faces, the quick bar and the full panel; the Show methods keep only one of them
// visible.
void TSearchFrame::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Quick bar.
    m_quickBar = new QWidget(this);
    auto *quick = new QHBoxLayout(m_quickBar);
    quick->setContentsMargins(4, 2, 4, 2);
    auto *lbQuick = new QLabel(QStringLiteral("QUICK SEARCH"), m_quickBar);
    m_edQuick = new QLineEdit(m_quickBar);
    m_edQuick->setAccessibleName(QStringLiteral("Quick search"));
    lbQuick->setBuddy(m_edQuick);
    m_btQuickSearch = new QPushButton(QStringLiteral("&Search"), m_quickBar);
    m_btQuickShowAll = new QPushButton(QStringLiteral("Show &All"), m_quickBar);
    // Activating the link opens the full face whatever its href holds.
    auto *lbFull = new QLabel(QStringLiteral("<a href=\"full\">Full Search</a>"), m_quickBar);
    lbFull->setObjectName(QStringLiteral("lbFullSearch"));
    lbFull->setAccessibleName(QStringLiteral("Full Search"));
    quick->addWidget(lbQuick);
    quick->addWidget(m_edQuick, 1);
    quick->addWidget(m_btQuickSearch);
    quick->addWidget(m_btQuickShowAll);
    quick->addWidget(lbFull);
    outer->addWidget(m_quickBar);
    connectGuarded(m_btQuickSearch, &QPushButton::clicked, this, &TSearchFrame::quickSearch);
    connectGuarded(m_edQuick, &QLineEdit::returnPressed, this, &TSearchFrame::quickSearch);
    connectGuarded(m_btQuickShowAll, &QPushButton::clicked, this, &TSearchFrame::showAllRequested);
    connectGuarded(lbFull, &QLabel::linkActivated, this, [this] { ShowFullSearch(); });

    // Full search.
    m_fullPanel = new QWidget(this);
    auto *full = new QVBoxLayout(m_fullPanel);
    full->setContentsMargins(4, 2, 4, 2);
    full->setSpacing(2);

    m_header = new QWidget(m_fullPanel);
    auto *head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    auto *lbTitle = new QLabel(QStringLiteral("FULL SEARCH"), m_header);
    // Makes the header links; their href is never read, only the activation counts.
    auto link = [&](const QString &text, const char *name) {
        auto *l = new QLabel(QStringLiteral("<a href=\"x\">") + text + QStringLiteral("</a>"), m_header);
        l->setObjectName(QLatin1StringView(name));
        l->setAccessibleName(text);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        return l;
    };
    m_lbFavourites = link(QStringLiteral("Favourite Fields"), "lbFavouriteFields");
    m_lbAllFields = link(QStringLiteral("All Fields"), "lbAllFields");
    m_lbSortOrder = link(QStringLiteral("Sort Order"), "lbSortOrder");
    auto *lbQuickLink = link(QStringLiteral("Quick Search"), "lbQuickSearch");
    head->addWidget(lbTitle);
    head->addStretch(1);
    head->addWidget(m_lbFavourites);
    head->addWidget(m_lbAllFields);
    head->addWidget(m_lbSortOrder);
    head->addWidget(lbQuickLink);
    full->addWidget(m_header);
    connectGuarded(m_lbFavourites, &QLabel::linkActivated, this, [this] { ShowFavourites(); });
    connectGuarded(m_lbAllFields, &QLabel::linkActivated, this, [this] { ShowAllFields(); });
    connectGuarded(m_lbSortOrder, &QLabel::linkActivated, this, [this] { ShowSortPage(); });
    connectGuarded(lbQuickLink, &QLabel::linkActivated, this, [this] { ShowQuickSearch(); });

    m_pages = new QStackedWidget(m_fullPanel);
    m_scroll = new QScrollArea(m_pages);
    // The scroll area must not resize the host: LayoutLines places each line at a fixed offset and
    // sets the host's size itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_linesHost = new QWidget;
    m_scroll->setWidget(m_linesHost);
    m_pages->addWidget(m_scroll);

    m_sortPage = new QWidget(m_pages);
    // A narrow panel puts each box under its caption instead of cutting either.
    auto *sort = new QFormLayout(m_sortPage);
    sort->setRowWrapPolicy(QFormLayout::WrapLongRows);
    sort->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // There are exactly three sort levels; m_sortBoxes and m_ascBoxes are indexed 0..2 throughout.
    const QString sortCaptions[3] = {QStringLiteral("[&1] Sort the records firstly on this field"),
                                     QStringLiteral("[&2] and then do a secondary sort on"),
                                     QStringLiteral("[&3] and then do a tertiary sort on")};
    for (int i = 0; i < 3; ++i) {
        auto *field = new QWidget(m_sortPage);
        auto *line = new QHBoxLayout(field);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(sortCaptions[i], m_sortPage);
        m_sortBoxes[i] = new QComboBox(field);
        // The accessible name drops the "&" mnemonic marker.
        m_sortBoxes[i]->setAccessibleName(QString(sortCaptions[i]).remove(u'&'));
        m_sortBoxes[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_sortBoxes[i]->setMinimumContentsLength(14);
        label->setBuddy(m_sortBoxes[i]);
        m_ascBoxes[i] = new QCheckBox(QStringLiteral("Ascending Order"), field);
        m_ascBoxes[i]->setChecked(true);
        m_ascBoxes[i]->setAccessibleName(QStringLiteral("Ascending Order ") + QString::number(i + 1));
        line->addWidget(m_sortBoxes[i], 1);
        line->addWidget(m_ascBoxes[i]);
        sort->addRow(label, field);
    }
    m_pages->addWidget(m_sortPage);
    full->addWidget(m_pages, 1);

    // The match choice and the buttons share a row while it is wide enough for both;
    // a narrow panel puts the buttons on a row of their own (see arrangeBottom).
    m_bottom = new QGridLayout;
    m_bottom->setContentsMargins(0, 0, 0, 0);
    m_matchBox = new QWidget(m_fullPanel);
    auto *match = new QHBoxLayout(m_matchBox);
    match->setContentsMargins(0, 0, 0, 0);
    m_rbAll = new QRadioButton(QStringLiteral("Match A&LL"), m_matchBox);
    m_rbAny = new QRadioButton(QStringLiteral("Match A&NY"), m_matchBox);
    m_rbAll->setChecked(true);
    match->addWidget(m_rbAll);
    match->addWidget(m_rbAny);
    m_buttonBox = new QWidget(m_fullPanel);
    auto *buttons = new QHBoxLayout(m_buttonBox);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_btShowAll = new QPushButton(QStringLiteral("Show &All Records"), m_buttonBox);
    m_btSearch = new QPushButton(QStringLiteral("Perform &Search"), m_buttonBox);
    m_btCancel = new QPushButton(QStringLiteral("&Cancel"), m_buttonBox);
    // Cancel is shown only in dialog mode.
    m_btCancel->hide();
    m_btReset = new QPushButton(QStringLiteral("&Reset"), m_buttonBox);
    buttons->addWidget(m_btShowAll);
    buttons->addWidget(m_btSearch);
    buttons->addWidget(m_btCancel);
    buttons->addWidget(m_btReset);
    // The empty stretching column 1 pushes the buttons to the right edge.
    m_bottom->setColumnStretch(1, 1);
    m_bottom->addWidget(m_matchBox, 0, 0);
    m_bottom->addWidget(m_buttonBox, 0, 2, Qt::AlignRight);
    full->addLayout(m_bottom);
    outer->addWidget(m_fullPanel, 1);

    connectGuarded(m_btSearch, &QPushButton::clicked, this, &TSearchFrame::PerformSearch);
    connectGuarded(m_btShowAll, &QPushButton::clicked, this, &TSearchFrame::showAllRequested);
    connectGuarded(m_btCancel, &QPushButton::clicked, this, &TSearchFrame::cancelRequested);
    connectGuarded(m_btReset, &QPushButton::clicked, this, &TSearchFrame::Reset);
}

QWidget *TSearchFrame::linesArea() const
{
    return m_linesHost;
}

// Enter in any criterion line also arrives here through the line's returnPressed.
void TSearchFrame::PerformSearch()
{
    // Enter in the quick box reaches the default button too; it means the quick search.
    if (m_edQuick->hasFocus())
        quickSearch();
    else
        emit searchRequested();
}

// An empty quick box means "show all" rather than a search for nothing.
void TSearchFrame::quickSearch()
{
    if (m_edQuick->text().trimmed().isEmpty())
        emit showAllRequested();
    else
        emit quickSearchRequested();
}

// Deleting the panels runs their destructors, which unhook lookup combos from the database.
void TSearchFrame::clearLines()
{
    qDeleteAll(m_lines);
    m_lines.clear();
}

// Builds one line per searchable column, with BeginUpdate holding off layout until all lines
// exist. The favourites are read before the old lines are deleted and applied again to the new
// ones.
void TSearchFrame::Build(const TMemTable &result, const QString &sql)
{
    TWorkScope work(Globals::Work, QStringLiteral("Building search fields"));
    BeginUpdate();
    const QString favourites = FavouritesText();
    clearLines();
    // Index 0 is the empty "<No Sort>" choice, so a sort box index maps straight onto
    // m_sortChoices.
    m_sortChoices = QStringList{QString()};
    QStringList sortCaptions{QString()};
    TdmDB *db = database();
    // Lookup editors are offered only while the database is connected.
    const bool lookupsAvailable = db && db->Connected();
    for (const FieldDef &f : result.columns()) {
        if (!IsSearchableKind(f.kind))
            continue;
        const QString expression = ColumnExpression(sql, f.name);
        const QString caption = db ? db->FieldCaption(f.name) : f.name;
        // LargeInt columns are never offered for sorting, and a repeated expression is offered
        // once.
        if (f.kind != FieldKind::LargeInt && !m_sortChoices.contains(expression, Qt::CaseInsensitive)) {
            m_sortChoices.append(expression);
            sortCaptions.append(caption);
        }
        // A column whose expression already has a line gets no second one.
        if (!ColumnGetsLine(f.name, expression) || FindLine(expression))
            continue;
        const bool hasLookup = lookupsAvailable && LookupListForExpression(expression, nullptr);
        const SearchLineKind kind = LineKindOf(f.kind, expression, hasLookup);
        if (kind == SearchLineKind::None)
            continue;
        auto *line = new TFieldPanel(this, expression, caption, f.kind, kind, !m_noFavourites, db, m_linesHost);
        m_lines.append(line);
    }
    for (int i = 0; i < 3; ++i) {
        // Signals are blocked while the boxes are refilled; each level goes back to no sort,
        // ascending.
        const QSignalBlocker block(m_sortBoxes[i]);
        m_sortBoxes[i]->clear();
        m_sortBoxes[i]->addItem(QStringLiteral("<No Sort>"));
        for (int c = 1; c < m_sortChoices.size(); ++c)
            m_sortBoxes[i]->addItem(sortCaptions.at(c));
        m_sortBoxes[i]->setCurrentIndex(0);
        m_ascBoxes[i]->setChecked(true);
    }
    // Favourites survive a rebuild of the same list.
    SetFavourites(favourites);
    EndUpdate();
}

// Lines whose expression is not a column of the current result are marked as not shown; the layout
// at EndUpdate then hides them and clears their criteria.
void TSearchFrame::MarkShown(const TMemTable &result, const QString &sql)
{
    QStringList shown;
    for (const FieldDef &f : result.columns())
        shown.append(ColumnExpression(sql, f.name));
    BeginUpdate();
    for (TFieldPanel *line : std::as_const(m_lines))
        line->setShown(shown.contains(line->expression(), Qt::CaseInsensitive));
    EndUpdate();
}

TFieldPanel *TSearchFrame::FindLine(const QString &expression) const
{
    for (TFieldPanel *line : m_lines)
        if (line->expression().compare(expression, Qt::CaseInsensitive) == 0)
            return line;
    return nullptr;
}

// Applies the same rule LayoutLines uses for visibility, so only lines the user can see take part
// in conditions, descriptions and saving.
bool TSearchFrame::lineCounts(const TFieldPanel *line) const
{
    if (!line->isShown())
        return false;
    return !(m_favouritesOnly && !m_noFavourites) || line->isFavourite();
}

// Plain and aggregate lines are collected apart; the last argument of JoinConditions tells the two
// lists apart.
QString TSearchFrame::Condition() const
{
    QStringList parts;
    for (const TFieldPanel *line : m_lines)
        if (lineCounts(line) && !line->isAggregate())
            parts.append(line->condition());
    return JoinConditions(parts, matchAny(), false);
}

QString TSearchFrame::AggregateCondition() const
{
    QStringList parts;
    for (const TFieldPanel *line : m_lines)
        if (lineCounts(line) && line->isAggregate())
            parts.append(line->condition());
    return JoinConditions(parts, matchAny(), true);
}

QString TSearchFrame::Description() const
{
    QStringList parts;
    for (const TFieldPanel *line : m_lines)
        if (lineCounts(line))
            parts.append(line->description());
    return JoinDescriptions(parts, matchAny());
}

// All three levels are passed; an unused level gives an empty expression.
QString TSearchFrame::OrderBy() const
{
    QList<SortKey> keys;
    for (int i = 0; i < 3; ++i)
        keys.append({sortExpression(i), sortAscending(i)});
    return OrderByText(keys);
}

// A box outside 0..2 is ignored; an expression that is not offered, or an empty one, selects "<No
// Sort>".
void TSearchFrame::setSort(int box, const QString &expression, bool ascending)
{
    if (box < 0 || box > 2)
        return;
    int index = 0;
    for (int c = 1; c < m_sortChoices.size() && !expression.isEmpty(); ++c)
        if (m_sortChoices.at(c).compare(expression, Qt::CaseInsensitive) == 0)
            index = c;
    m_sortBoxes[box]->setCurrentIndex(index);
    m_ascBoxes[box]->setChecked(ascending);
}

// Index 0 ("<No Sort>") and any index past the choices give an empty expression.
QString TSearchFrame::sortExpression(int box) const
{
    const int index = m_sortBoxes[box]->currentIndex();
    return index > 0 && index < m_sortChoices.size() ? m_sortChoices.at(index) : QString();
}

bool TSearchFrame::sortAscending(int box) const
{
    return m_ascBoxes[box]->isChecked();
}

// The sections are erased first, so values from an earlier save of lines that now count for
// nothing do not survive. Keys are the lines' expressions; sort keys run "Sort1_Field",
// "Sort1_Asc" and so on up to 3.
void TSearchFrame::Save(TNamedValues &values) const
{
    values.eraseSection(QStringLiteral("Favourites"));
    values.eraseSection(QStringLiteral("Values"));
    values.eraseSection(QStringLiteral("Sorting"));
    values.setValue(QStringLiteral("Favourites"), QStringLiteral("Fields"), FavouritesText());
    for (const TFieldPanel *line : m_lines)
        if (lineCounts(line))
            values.setValue(QStringLiteral("Values"), line->expression(), line->mainValue() + u'|' + line->secondValue());
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        values.setValue(QStringLiteral("Sorting"), QStringLiteral("Sort") + n + QStringLiteral("_Field"), sortExpression(i));
        values.setBool(QStringLiteral("Sorting"), QStringLiteral("Sort") + n + QStringLiteral("_Asc"), sortAscending(i));
    }
}

// Every line is cleared first, so lines without a stored value end up empty. Stored keys that
// match no line are skipped, and a bad value is reported and skipped while the rest still load.
void TSearchFrame::Load(const TNamedValues &values)
{
    BeginUpdate();
    for (TFieldPanel *line : std::as_const(m_lines))
        line->clear();
    SetFavourites(values.value(QStringLiteral("Favourites"), QStringLiteral("Fields")));
    for (const QString &key : values.keys(QStringLiteral("Values"))) {
        TFieldPanel *line = FindLine(key);
        if (!line)
            continue;
        const QString stored = values.value(QStringLiteral("Values"), key);
        // The main value of a text line may hold "|"; the second value never does.
        const int bar = int(stored.lastIndexOf(u'|'));
        const QString main = bar < 0 ? stored : stored.left(bar);
        const QString second = bar < 0 ? QString() : stored.mid(bar + 1);
        try {
            line->setValues(main, second);
        } catch (const EAmbrovexError &e) {
            // Friendly errors show their own text, other errors their message.
            const QString text = dynamic_cast<const EFriendlyException *>(&e)
                                     ? static_cast<const EFriendlyException &>(e).text()
                                     : e.message();
            ShowError(QStringLiteral("Error reading search value : ") + text);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        // A missing ascending flag defaults to true.
        setSort(i, values.value(QStringLiteral("Sorting"), QStringLiteral("Sort") + n + QStringLiteral("_Field")),
                values.boolValue(QStringLiteral("Sorting"), QStringLiteral("Sort") + n + QStringLiteral("_Asc"), true));
    }
    EndUpdate();
}

// Clears every line, then presets the clinic line (under either expression spelling) to the
// current clinic. The clinic comes from m_clinicSource when one is set, otherwise from the main
// form; a value of 0 or less leaves a lookup line cleared and a text line empty.
void TSearchFrame::Reset()
{
    BeginUpdate();
    for (TFieldPanel *line : std::as_const(m_lines))
        line->clear();
    TFieldPanel *clinic = FindLine(QStringLiteral("Clinic_ID"));
    if (!clinic)
        clinic = FindLine(QStringLiteral("Clinic.ID"));
    if (clinic) {
        qint64 current = 0;
        if (m_clinicSource)
            current = m_clinicSource();
        else if (TMainForm *main = TMainForm::instance())
            current = main->CurrentClinicID();
        if (clinic->kind() == SearchLineKind::Lookup)
            clinic->setLookupID(current > 0 ? current : -1);
        else if (current > 0)
            clinic->setText(QString::number(current));
    }
    EndUpdate();
}

// The favourites are the lines' expressions joined by commas; SetFavourites reads this form back.
QString TSearchFrame::FavouritesText() const
{
    QStringList names;
    for (const TFieldPanel *line : m_lines)
        if (line->isFavourite())
            names.append(line->expression());
    return names.join(u',');
}

namespace {

// The column of "Table.Column"; empty for anything else (an expression, a bare name).
QString columnOfQualified(const QString &name)
{
    static const QRegularExpression qualified(QStringLiteral("^\\s*\\w+\\.(\\w+)\\s*$"));
    const QRegularExpressionMatch m = qualified.match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A favourite names a line by its expression, or by the bare column of a qualified
// one ("Firstname" for Per.Firstname) and the other way round.
bool favouriteNames(const QString &favourite, const QString &expression)
{
    if (favourite.compare(expression, Qt::CaseInsensitive) == 0)
        return true;
    const QString a = columnOfQualified(favourite);
    const QString b = columnOfQualified(expression);
    if (a.isEmpty() == b.isEmpty())
        return false; // both qualified (different tables) or both bare (different names)
    return (a.isEmpty() ? favourite.trimmed() : a).compare(b.isEmpty() ? expression.trimmed() : b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Blank entries are dropped, so an empty text clears every favourite. The return value is the
// number of lines marked.
int TSearchFrame::SetFavourites(const QString &text)
{
    QStringList names;
    for (const QString &n : text.split(u','))
        if (!n.trimmed().isEmpty())
            names.append(n.trimmed());
    int count = 0;
    BeginUpdate();
    for (TFieldPanel *line : std::as_const(m_lines)) {
        const bool on = std::any_of(names.cbegin(), names.cend(),
                                    [&](const QString &n) { return favouriteNames(n, line->expression()); });
        line->setFavourite(on);
        count += on ? 1 : 0;
    }
    EndUpdate();
    return count;
}

// ---- faces -------------------------------------------------------------------------

void TSearchFrame::ShowFavourites()
{
    m_favouritesOnly = true;
    m_sortShown = false;
    m_pages->setCurrentWidget(m_scroll);
    LayoutLines();
}

void TSearchFrame::ShowAllFields()
{
    m_favouritesOnly = false;
    m_sortShown = false;
    m_pages->setCurrentWidget(m_scroll);
    LayoutLines();
}

// The line filter is left as it was, so returning through ShowFavourites or ShowAllFields picks it
// again.
void TSearchFrame::ShowSortPage()
{
    m_sortShown = true;
    m_pages->setCurrentWidget(m_sortPage);
}

bool TSearchFrame::sortPageShown() const
{
    return m_sortShown;
}

// fitPanel then shrinks the frame to the quick bar's height when it sits inside a view.
void TSearchFrame::ShowQuickSearch()
{
    m_quickShown = true;
    m_fullPanel->hide();
    m_quickBar->show();
    fitPanel();
}

void TSearchFrame::ShowFullSearch()
{
    // In quick-only mode the full face can never be shown.
    if (m_quickOnly)
        return;
    m_quickShown = false;
    m_quickBar->hide();
    m_fullPanel->show();
    LayoutLines();
    fitPanel();
}

// Hides both ways back to the full face; switching the mode off does not show the full face by
// itself.
void TSearchFrame::SetQuickSearchOnly(bool on)
{
    m_quickOnly = on;
    if (auto *full = m_quickBar->findChild<QLabel *>(QStringLiteral("lbFullSearch")))
        full->setVisible(!on);
    m_header->setVisible(!on);
    if (on)
        ShowQuickSearch();
}

// With favourites off, the favourites-only filter is dropped and the stars are hidden; lineCounts
// and LayoutLines also ignore favourites while it is set.
void TSearchFrame::SetNoFavourites(bool on)
{
    m_noFavourites = on;
    m_lbFavourites->setVisible(!on);
    for (TFieldPanel *line : std::as_const(m_lines))
        if (QWidget *box = line->favouriteBox())
            box->setVisible(!on);
    if (on)
        m_favouritesOnly = false;
    LayoutLines();
}

// In dialog mode Search becomes the default "OK" button, so Enter accepts the dialog.
void TSearchFrame::SetDialogMode(bool on)
{
    m_dialogMode = on;
    m_btCancel->setVisible(on);
    m_btSearch->setText(on ? QStringLiteral("OK") : QStringLiteral("Perform &Search"));
    m_btSearch->setDefault(on);
    m_btSearch->setAutoDefault(on);
    arrangeBottom(); // the buttons' width changed
}

QString TSearchFrame::quickText() const
{
    return m_edQuick->text();
}

void TSearchFrame::setQuickText(const QString &text)
{
    m_edQuick->setText(text);
}

bool TSearchFrame::matchAny() const
{
    return m_rbAny->isChecked();
}

void TSearchFrame::setMatchAny(bool any)
{
    (any ? m_rbAny : m_rbAll)->setChecked(true);
}

// ---- layout ------------------------------------------------------------------------

void TSearchFrame::EndUpdate()
{
    if (m_lock > 0 && --m_lock == 0)
        LayoutLines();
}

// Places each visible line one LineStep below the one before, across at least 300 pixels: three
// visible lines sit at 0, LineStep and 2×LineStep, and the host becomes 3×LineStep high (never
// less than 1).
void TSearchFrame::LayoutLines()
{
    if (m_lock > 0)
        return;
    const int width = qMax(300, m_scroll->viewport()->width());
    int top = 0;
    for (TFieldPanel *line : std::as_const(m_lines)) {
        const bool visible = line->isShown() && (!(m_favouritesOnly && !m_noFavourites) || line->isFavourite());
        if (!visible) {
            // A line the user cannot see must not narrow the search.
            line->clear();
            line->hide();
            continue;
        }
        line->setGeometry(0, top, width, TFieldPanel::LineHeight);
        line->show();
        top += TFieldPanel::LineStep;
    }
    m_linesHost->resize(width, qMax(top, 1));
}

// A third of the form's height, at least 200: a 900-pixel form gives 300 and a 450-pixel one gives
// 200.
int TSearchFrame::FullSearchHeight(int formHeight)
{
    return qMax(formHeight / 3, 200);
}

void TSearchFrame::fitPanel()
{
    // Directly in a dialog the layout decides; inside a view the frame keeps to the
    // height its face needs and leaves the rest to the list below it.
    QWidget *holder = parentWidget();
    if (!holder || holder->isWindow()) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int quickHeight = qMax(m_quickBar->sizeHint().height(), QuickBarFallbackHeight);
    const int height = m_quickShown ? quickHeight : FullSearchHeight(window()->height());
    // In a splitter the frame's pane takes its height from the next pane and the two keep their
    // total: sizes 400 and 600 with height 300 become 300 and 700, while a total of 250 gives 250
    // and 0.
    if (auto *splitter = qobject_cast<QSplitter *>(holder)) {
        QList<int> sizes = splitter->sizes();
        const int at = splitter->indexOf(this);
        if (at >= 0 && at + 1 < sizes.size()) {
            const int total = sizes[at] + sizes[at + 1];
            sizes[at] = qMin(height, total);
            sizes[at + 1] = total - sizes[at];
            splitter->setSizes(sizes);
        }
        return;
    }
    // Any other holder gets a fixed height.
    setFixedHeight(height);
}

void TSearchFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window it finally sits in may be taller than the one it was built in.
    fitPanel();
}

// Compares the panel's inner width with what the match choice and the buttons need side by side,
// and moves the button box only when that decision changes: to row 1 across all three columns, or
// back to column 2 of row 0.
void TSearchFrame::arrangeBottom()
{
    const QMargins m = m_fullPanel->layout()->contentsMargins();
    const int room = width() - m.left() - m.right();
    const int needed = m_matchBox->sizeHint().width() + m_bottom->horizontalSpacing() + m_buttonBox->sizeHint().width();
    const bool twoRows = room < needed;
    if (twoRows == m_bottomTwoRows)
        return;
    m_bottomTwoRows = twoRows;
    m_bottom->removeWidget(m_buttonBox);
    if (twoRows)
        m_bottom->addWidget(m_buttonBox, 1, 0, 1, 3, Qt::AlignRight);
    else
        m_bottom->addWidget(m_buttonBox, 0, 2, Qt::AlignRight);
}

void TSearchFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeBottom();
    // A full face shorter than its header plus 50 pixels switches to the quick face; growing again
    // does not switch back.
    const int minimum = m_header->sizeHint().height() + 50;
    if (!m_quickShown && isVisible() && height() < minimum)
        ShowQuickSearch();
    else
        LayoutLines();
}
