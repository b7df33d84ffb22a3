/*
 * Shows a modal dialog with one radio choice per comma-separated option and returns the index of
 * the checked one, or -1 on cancel. While an answerer is installed through setChoiceAnswerer, no
 * dialog is built and the answerer's result is returned instead.
 */
#include "lists/ui/choicedialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
ChoiceAnswerer g_answerer;
}

void setChoiceAnswerer(ChoiceAnswerer answerer)
{
    g_answerer = std::move(answerer);
}

int ChooseOption(const QString &title, const QString &prompt, const QString &commaOptions, int width,
                 int preselected, QWidget *parent)
{
    // Options are split on every comma and not trimmed, so "A, B" yields " B" as the second
    // option.
    const QStringList options = commaOptions.split(QLatin1Char(','));
    if (g_answerer)
        return g_answerer(title, options);

    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    // Example: three options give a height of 16 * 3 + 112 = 160 pixels.
    dialog.setFixedSize(width, 16 * int(options.size()) + 112);
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new QGroupBox(QLatin1Char(' ') + prompt + QLatin1Char(' '), &dialog);
    auto *boxLayout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(&dialog);
    for (int i = 0; i < options.size(); ++i) {
        auto *rb = new QRadioButton(options[i], box);
        group->addButton(rb, i);
        boxLayout->addWidget(rb);
        // A preselected index outside the options checks no button.
        if (i == preselected)
            rb->setChecked(true);
    }
    layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // Ok with no button checked also returns -1.
    return group->checkedId();
}
