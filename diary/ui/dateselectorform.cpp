/*
 * Provides the dialog that asks for one date or a date range, and free functions that wrap it for
 * callers holding dates or short-format text. Text is read by ReadShortDate, which tries the
 * locale's short format and then ISO, and is written back with DateText. The range form refuses a
 * finish before the start in accept and keeps the dialog open. SelectDate returns 1900-01-01 on
 * cancel, which SelectDateText turns into an empty text.
 */
#include "diary/ui/dateselectorform.h"

#include "data/sqlhelpers.h"

#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// SelectDate returns this on cancel, and SelectDateText compares against it to detect a cancel.
const QDate kNoDate(1900, 1, 1);
}

QDate ReadShortDate(const QString &text)
{
    const QString t = text.trimmed();
    // Tries the locale's short format first and ISO (yyyy-MM-dd) second; the result is an invalid
    // date when neither matches.
    QDate d = QLocale().toDate(t, ShortDateFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

TDateSelectorForm::TDateSelectorForm(bool single, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_single(single)
{
    setObjectName(QStringLiteral("TDateSelectorForm"));
    setWindowTitle(single ? QStringLiteral("Date Selector") : QStringLiteral("Date Range Selector"));
    auto *layout = new QVBoxLayout(this);
    lbPrompt = new QLabel(single ? QStringLiteral("Please select a date...")
                                 : QStringLiteral("Please select a range of dates between..."),
                          this);
    lbPrompt->setWordWrap(true);
    layout->addWidget(lbPrompt);

    auto *dates = new QHBoxLayout;
    // Each box starts at today, has a calendar popup and shows the short date format, so what it
    // shows matches what ReadShortDate reads.
    auto makeEdit = [this](const QString &name) {
        auto *ed = new QDateEdit(QDate::currentDate(), this);
        ed->setCalendarPopup(true);
        ed->setDisplayFormat(ShortDateFormat());
        ed->setAccessibleName(name);
        return ed;
    };
    edStart = makeEdit(single ? QStringLiteral("Date") : QStringLiteral("Start date"));
    // The finish box is also made in the single form, only hidden, so finishDate still returns a
    // date there.
    edFinish = makeEdit(QStringLiteral("Finish date"));
    lbAnd = new QLabel(QStringLiteral("and"), this);
    dates->addWidget(edStart);
    dates->addWidget(lbAnd);
    dates->addWidget(edFinish);
    layout->addLayout(dates);
    lbPrompt->setBuddy(edStart);
    if (single) {
        lbAnd->hide();
        edFinish->hide();
    }

    auto *buttons = new QHBoxLayout;
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setDefault(true);
    btOK->setAccessibleName(QStringLiteral("OK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setAccessibleName(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addStretch(); // centred in both forms
    layout->addLayout(buttons);
    if (single)
        setFixedWidth(qMax(161, sizeHint().width()));

    // OK goes through the overridden accept, which can refuse; Cancel rejects directly.
    connectGuarded(btOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDateSelectorForm::setDates(const QDate &start, const QDate &finish)
{
    edStart->setDate(start.isValid() ? start : QDate::currentDate());
    // An invalid start becomes today, and an invalid finish takes the start box's date, so a
    // missing finish gives a one-day range.
    edFinish->setDate(finish.isValid() ? finish : edStart->date());
}

void TDateSelectorForm::setPrompt(const QString &prompt)
{
    // An empty prompt keeps the text set in the constructor.
    if (!prompt.isEmpty())
        lbPrompt->setText(prompt);
}

QDate TDateSelectorForm::startDate() const
{
    return edStart->date();
}

QDate TDateSelectorForm::finishDate() const
{
    return edFinish->date();
}

void TDateSelectorForm::accept()
{
    // Commit what was typed but not yet taken by the boxes.
    edStart->interpretText();
    // Without interpreting the typed text first, a date still being typed would be neither checked
    // nor returned.
    edFinish->interpretText();
    // Only the range form is checked; equal start and finish dates are accepted.
    if (!m_single && edFinish->date() < edStart->date()) {
        ShowInfo(QStringLiteral("Please make sure the start date is BEFORE the finish date."),
                 QStringLiteral("Invalid Dates"));
        return;
    }
    QDialog::accept();
}

QDate SelectDate(const QDate &date, QWidget *parent)
{
    TDateSelectorForm form(true, parent);
    form.setDates(date, date);
    if (form.exec() != QDialog::Accepted)
        return kNoDate;
    return form.startDate();
}

QString SelectDateText(const QString &text, QWidget *parent)
{
    // Text that is not a date opens the dialog at today.
    QDate d = ReadShortDate(text);
    if (!d.isValid())
        d = QDate::currentDate();
    const QDate chosen = SelectDate(d, parent);
    // A cancel becomes an empty text; any other choice comes back in the short date format.
    return chosen == kNoDate ? QString() : DateText(chosen);
}

bool SelectDateRange(QDate &start, QDate &finish, const QString &prompt, QWidget *parent)
{
    TDateSelectorForm form(false, parent);
    form.setDates(start, finish);
    form.setPrompt(prompt);
    if (form.exec() != QDialog::Accepted)
        return false;
    start = form.startDate();
    finish = form.finishDate();
    return true;
}

void ParseDateRange(const QString &text, QDate &start, QDate &finish, const QDate &today)
{
    // The text is split at the first " - ", and mid(dash + 3) skips the three separator
    // characters.
    const int dash = text.indexOf(QLatin1String(" - "));
    const QDate a = dash < 0 ? QDate() : ReadShortDate(text.left(dash));
    const QDate b = dash < 0 ? QDate() : ReadShortDate(text.mid(dash + 3));
    // If either side fails, both become today, so a half-readable text never gives a half-set
    // range.
    if (!a.isValid() || !b.isValid()) {
        start = today;
        finish = today;
        return;
    }
    start = a;
    finish = b;
}

QString SelectDateRangeText(const QString &text, QWidget *parent)
{
    QDate start, finish;
    // today takes its default, the current date.
    ParseDateRange(text, start, finish);
    // The empty prompt keeps the dialog's own range prompt.
    if (!SelectDateRange(start, finish, {}, parent))
        return {};
    return DateText(start) + QStringLiteral(" - ") + DateText(finish);
}
