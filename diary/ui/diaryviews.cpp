/*
 * Installs the search panel's date question: one date through SelectDate, or a range through
 * SelectDateRange. from and to are written back only when the user confirms; otherwise false is
 * returned.
 */
#include "diary/ui/diaryviews.h"

#include "diary/ui/dateselectorform.h"
#include "lists/ui/personpicker.h"

void RegisterDiarySelectors()
{
    SetDateRangePicker([](QWidget *parent, const QString &, bool single, QDate &from, QDate &to) {
        if (single) {
            const QDate chosen = SelectDate(from.isValid() ? from : QDate::currentDate(), parent);
            // A result of 1900-01-01 from SelectDate counts as a cancel, and from is left
            // unchanged.
            if (chosen == QDate(1900, 1, 1))
                return false;
            from = chosen;
            return true;
        }
        QDate start = from.isValid() ? from : QDate::currentDate();
        // With no valid end date, the range starts as the single day at start.
        QDate finish = to.isValid() ? to : start;
        if (!SelectDateRange(start, finish, {}, parent))
            return false;
        from = start;
        to = finish;
        return true;
    });
}

void RegisterDiaryViews(TMainForm &)
{
    RegisterDiarySelectors();
}
