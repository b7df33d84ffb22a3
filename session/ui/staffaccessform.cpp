/*
 * Builds a modal dialog around one staff member's access-rights frame, with OK and Cancel beneath
 * it. The constructor gives the frame the staff ID and the optional database. db() falls back to
 * the global database module when none was passed, and throws when neither exists. OK runs accept,
 * which writes the frame's rights inside a database transaction only when the frame reports
 * changes, and then closes. Execute builds the form on the stack and reports whether it ended
 * accepted.
 */
#include "session/ui/staffaccessform.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "data/dbtransaction.h"
#include "data/dmdb.h"
#include "session/ui/edaccessframe.h"
#include "shell/ui/globals.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TStaffAccessForm::TStaffAccessForm(qint64 staffID, QWidget *parent, TdmDB *db)
    : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("TStaffAccessForm"));
    // The title reads the staff name from the database during construction, so db() must resolve
    // here; with no database module at all, the constructor throws.
    const QString caption = QStringLiteral("Access Rights - ") + this->db().StaffName(staffID);
    setWindowTitle(caption);
    setAccessibleName(caption);

    m_frame = new TEdAccessFrame(this, db);
    m_frame->SetStaff(staffID);

    btOK = new QPushButton(QStringLiteral("&OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAccessibleName(QStringLiteral("OK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(QStringLiteral("Cancel"));
    connectGuarded(btOK, &QPushButton::clicked, this, &TStaffAccessForm::accept);
    connectGuarded(btCancel, &QPushButton::clicked, this, &TStaffAccessForm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addLayout(buttons);
    resize(620, 560);
}

TdmDB &TStaffAccessForm::db() const
{
    // A database passed to the constructor wins over the global module.
    TdmDB *d = m_db ? m_db : Globals::dmDB;
    if (!d)
        throw EAmbrovexError(QStringLiteral("TStaffAccessForm"), QStringLiteral("db"),
                             QStringLiteral("no database module"));
    return *d;
}

void TStaffAccessForm::accept()
{
    // An untouched frame skips the transaction entirely, so OK without changes writes nothing.
    if (m_frame->IsModified()) {
        TDbTransaction transaction(db());
        m_frame->SaveRights();
        transaction.commit();
    }
    // Closing comes after commit, so the dialog reports Accepted only once the rights are stored.
    QDialog::accept();
}

bool TStaffAccessForm::Execute(qint64 staffID, QWidget *parent)
{
    // No database is passed here, so the form always uses the global module.
    TStaffAccessForm form(staffID, parent);
    return form.exec() == QDialog::Accepted;
}
