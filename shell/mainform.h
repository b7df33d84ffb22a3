#pragma once
#include "shell/fileopen.h"

#include <QMainWindow>
#include <QString>

class QStackedWidget;
class TLogonFrame;
class TWorkDisplay;

// The program's main window: one view at a time in the central stack, the status
// bar, and the receiver of files handed over by later copies of the program.
class TMainForm : public QMainWindow, public IFileOpenTarget {
    Q_OBJECT
public:
    // startFile: the file named on the command line (may be empty); it is opened
    // once the window has been shown.
    explicit TMainForm(const QString &startFile = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    QStackedWidget *frames() const { return m_frames; }
    TLogonFrame *logonFrame() const { return m_logon; }
    TWorkDisplay *workDisplay() const { return m_workDisplay; }

    // IFileOpenTarget
    void showLogonView(const QString &parameter) override;
    bool mayImportReports() override;
    void importReportPackage(const QString &packageFile, const QString &folder) override;

public slots:
    // Opens a backup or report package; errors are shown, never passed on.
    void openFile(const QString &path);
    // Restores and raises the window (a later copy of the program started).
    void bringToFront();

private:
    void afterShow();

    QStackedWidget *m_frames = nullptr;
    TLogonFrame *m_logon = nullptr;
    QString m_startFile;
    TWorkDisplay *m_workDisplay = nullptr;
};
