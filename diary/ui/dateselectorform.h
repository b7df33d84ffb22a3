#pragma once
#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QLabel;
class QPushButton;

// The small dialog that asks for one date or a range of dates.
class TDateSelectorForm : public QDialog {
    Q_OBJECT
public:
    // single: one date box; otherwise two joined by "and".
    TDateSelectorForm(bool single, QWidget *parent = nullptr);

    void setDates(const QDate &start, const QDate &finish);
    void setPrompt(const QString &prompt);
    QDate startDate() const;
    QDate finishDate() const;
    bool isSingle() const { return m_single; }

    // OK: a range that finishes before it starts is refused with a message and the
    // dialog stays open.
    void accept() override;

    QDateEdit *edStart = nullptr;
    QDateEdit *edFinish = nullptr;
    QLabel *lbPrompt = nullptr;
    QLabel *lbAnd = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

private:
    bool m_single;
};

// The date the user chose starting from `date`; 1900-01-01 when cancelled.
QDate SelectDate(const QDate &date, QWidget *parent = nullptr);
// The text read as a date (today when it is not one); the choice as text in the short
// date format, or an empty text when cancelled.
QString SelectDateText(const QString &text, QWidget *parent = nullptr);
// Asks for a range starting from the two dates; true and the dates on OK. An empty
// prompt keeps "Please select a range of dates between...".
bool SelectDateRange(QDate &start, QDate &finish, const QString &prompt = {}, QWidget *parent = nullptr);
// "start - finish" in the short date format. When either side is not a date (or there
// is no " - "), both are today.
void ParseDateRange(const QString &text, QDate &start, QDate &finish, const QDate &today = QDate::currentDate());
// ParseDateRange, SelectDateRange; "start - finish" or an empty text when cancelled.
QString SelectDateRangeText(const QString &text, QWidget *parent = nullptr);

// A date typed or stored in the short date format (four-digit years); invalid when not one.
QDate ReadShortDate(const QString &text);
