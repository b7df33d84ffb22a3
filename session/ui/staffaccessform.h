#pragma once
#include <QDialog>

class QPushButton;
class TEdAccessFrame;
class TdmDB;

// The rights page of one staff member in a window of its own, for changing rights
// without the rest of the staff record. OK saves them in one transaction.
class TStaffAccessForm : public QDialog {
    Q_OBJECT
public:
    TStaffAccessForm(qint64 staffID, QWidget *parent = nullptr, TdmDB *db = nullptr);

    TEdAccessFrame *accessFrame() const { return m_frame; }
    QPushButton *okButton() const { return btOK; }

    // Saves the rights; on an error the transaction is rolled back, the error
    // propagates and the window stays open.
    void accept() override;

    // Opens the window modally; true when the rights were saved.
    static bool Execute(qint64 staffID, QWidget *parent = nullptr);

private:
    TdmDB &db() const;

    TdmDB *m_db;
    TEdAccessFrame *m_frame = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
};
