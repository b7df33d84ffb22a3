/*
 * Builds the main window around a stack of views that starts with the logon frame, and sends the
 * shared work progress to its status bar. The rest of start-up runs later in afterShow through a
 * queued call. afterShow applies the edit styles, switches to the logon view and opens the
 * command-line file once. openFile turns exceptions from opening into message boxes. The
 * destructor detaches the work display only if it is still the one this window installed.
 */
#include "shell/mainform.h"

#include "data/logonframe.h"
#include "shell/appinfo.h"
#include "shell/dmglobals.h"
#include "shell/exceptions.h"
#include "shell/messages.h"
#include "shell/globals.h"
#include "shell/work.h"
#include "shell/workdisplay.h"

#include <QStackedWidget>
#include <QStatusBar>

TMainForm::TMainForm(const QString &startFile, QWidget *parent)
    : QMainWindow(parent), m_startFile(startFile)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(AppInfo::programTitle());
    resize(1024, 720);

    m_frames = new QStackedWidget(this);
    m_frames->setObjectName(QStringLiteral("pnFrames"));
    setCentralWidget(m_frames);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    // Progress of long work shows in this window's status bar.
    if (Globals::Work) {
        m_workDisplay = new TWorkDisplay(Globals::Work, this);
        m_workDisplay->setStatusBar(statusBar());
        Globals::Work->setDisplay(m_workDisplay);
    }

    m_logon = new TLogonFrame(m_frames);
    m_frames->addWidget(m_logon);

    // The rest of the set-up waits until the window is up, as a posted message would.
    QMetaObject::invokeMethod(this, &TMainForm::afterShow, Qt::QueuedConnection);
}

TMainForm::~TMainForm()
{
    // Another window may have installed its own display since then; that one is left in place.
    if (Globals::Work && Globals::Work->display() == m_workDisplay)
        Globals::Work->setDisplay(nullptr);
}

void TMainForm::afterShow()
{
    if (TdmGlobals *g = TdmGlobals::instance())
        g->ApplyEditStyles(this);
    showLogonView(QString());
    // Emptied as it is read, so the start file is opened only once even if afterShow runs again.
    const QString file = std::exchange(m_startFile, QString());
    openFile(file);
}

void TMainForm::showLogonView(const QString &parameter)
{
    m_frames->setCurrentWidget(m_logon);
    setWindowTitle(AppInfo::programTitle());
    m_logon->setParameter(parameter);
}

bool TMainForm::mayImportReports()
{
    // Nobody can hold the report right before the access rights are loaded at logon.
    return false;
}

void TMainForm::importReportPackage(const QString &, const QString &)
{
    throw EAmbrovexError(QStringLiteral("TMainForm"), QStringLiteral("importReportPackage"),
                         QStringLiteral("report packages cannot be imported yet"));
}

void TMainForm::openFile(const QString &path)
{
    // The first matching catch decides the message: a friendly exception shows as a warning, a
    // silent abort shows nothing, and the other two kinds show an error box.
    try {
        OpenFile(path, *this);
    } catch (const EFriendlyException &e) {
        ShowMessageText(e.message(), TMsgDlgType::Warning);
    } catch (const ESilentAbort &) {
    } catch (const EAmbrovexError &e) {
        ShowError(e.message(), QString());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()), QString());
    }
}

void TMainForm::bringToFront()
{
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();
}
