#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The small dialog that offers a few radio choices (what to print, what to export).
// The prompt, with a blank on each side, captions the radio group; the dialog is
// 16 pixels high per option plus 112. Returns the chosen index, or -1 when cancelled.
int ChooseOption(const QString &title, const QString &prompt, const QString &commaOptions, int width,
                 int preselected, QWidget *parent = nullptr);

// While set, no dialog is shown: the answerer gets the title and the options and
// returns the index (or -1). For tests and unattended runs.
using ChoiceAnswerer = std::function<int(const QString &title, const QStringList &options)>;
void setChoiceAnswerer(ChoiceAnswerer answerer);
