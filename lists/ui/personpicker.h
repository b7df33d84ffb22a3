#pragma once
// The questions the search panel asks while a line is filled in: which persons, which
// dates, which month. Each is a replaceable hook, so that the full person selector can
// take over when it exists and tests can answer without a window. The defaults are
// plain dialogs.

#include <QDate>
#include <QString>

#include <functional>

class QWidget;

// Seeded with the chosen IDs (comma-separated); on OK they hold the new choice.
// Returns false when the user cancelled.
using PersonPickerHook = std::function<bool(QWidget *parent, QString &ids)>;
void SetPersonPicker(PersonPickerHook hook); // an empty hook restores the default
bool PickPersons(QWidget *parent, QString &ids);

// Asks for a date range (both dates) or for one date (single: `to` is left alone).
using DateRangePickerHook =
    std::function<bool(QWidget *parent, const QString &caption, bool single, QDate &from, QDate &to)>;
void SetDateRangePicker(DateRangePickerHook hook);
bool PickDateRange(QWidget *parent, const QString &caption, bool single, QDate &from, QDate &to);

// One line of text; false when cancelled.
using TextPromptHook =
    std::function<bool(QWidget *parent, const QString &caption, const QString &prompt, QString &text)>;
void SetTextPrompt(TextPromptHook hook);
bool PromptText(QWidget *parent, const QString &caption, const QString &prompt, QString &text);
