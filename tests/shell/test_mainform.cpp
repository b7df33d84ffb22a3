/*
 * Exercises the main window as the program starts it. The first test builds the form with a start
 * file and checks that it installs the frames stack, the status-bar work display and the logon
 * view, and that the start file reaches the logon frame as a RESTORE parameter after the window is
 * shown. The second test pairs the form with a TSingleInstance owner and, from worker threads,
 * plays later copies that hand files over. Both tests create TdmGlobals before the form, and the
 * reverse destruction order of locals keeps it alive until after the form.
 */
#include <gtest/gtest.h>

#include "data/logonframe.h"
#include "platform/singleinstance.h"
#include "shell/dmglobals.h"
#include "shell/globals.h"
#include "shell/mainform.h"
#include "shell/messages.h"
#include "shell/work.h"
#include "shell/workdisplay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

TEST(MainForm, ShowsTheLogonViewAndOpensTheStartFile)
{
    auto globals = std::make_unique<TdmGlobals>();
    TMainForm form(QStringLiteral("/backups/clinic.dbk"));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ambrovex 2005"));
    ASSERT_NE(form.frames(), nullptr);
    EXPECT_EQ(form.centralWidget(), form.frames());
    // Long work reports in this window's status bar.
    ASSERT_NE(form.workDisplay(), nullptr);
    // The form hands its display to Globals::Work, so long work reports appear in this window.
    EXPECT_EQ(Globals::Work->display(), form.workDisplay());
    ASSERT_NE(form.workDisplay()->statusPanel(), nullptr);
    EXPECT_TRUE(form.statusBar()->isAncestorOf(form.workDisplay()->statusPanel()));
    EXPECT_EQ(form.frames()->currentWidget(), form.logonFrame());

    // The start file is handled once the window is up.
    QTRY_COMPARE(form.logonFrame()->parameter(), QStringLiteral("RESTORE=/backups/clinic.dbk"));

    TLogonFrame *logon = form.logonFrame();
    EXPECT_FALSE(logon->logonButton()->isEnabled());
    EXPECT_EQ(logon->passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(logon->usernameEdit()->height(), 22);
    // Every control a person uses can be named by assistive technology.
    for (QWidget *w : logon->findChildren<QWidget *>()) {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractButton *>(w))
            continue;
        bool hasBuddy = false;
        for (QLabel *l : logon->findChildren<QLabel *>())
            hasBuddy = hasBuddy || l->buddy() == w;
        EXPECT_TRUE(hasBuddy || !w->accessibleName().isEmpty()) << qPrintable(w->objectName());
    }
}

TEST(MainForm, FileHandedOverByALaterCopyIsOpened)
{
    // The temporary folder gives both instances a private meeting place, so the test cannot meet a
    // running copy.
    QTemporaryDir dir;
    auto globals = std::make_unique<TdmGlobals>();
    TMainForm form;
    form.show();
    TSingleInstance first(QStringLiteral("test-mainform"), dir.path());
    // The first owner must win the claim so that each later copy fails its claim and hands over
    // instead.
    ASSERT_TRUE(first.claim());
    QObject::connect(&first, &TSingleInstance::fileHandedOver, &form, &TMainForm::openFile);
    QObject::connect(&first, &TSingleInstance::activationRequested, &form, &TMainForm::bringToFront);
    QSignalSpy raised(&first, &TSingleInstance::activationRequested);
    // Waits until the form has settled with no start file on the logon view.
    QTRY_VERIFY(form.logonFrame()->parameter().isEmpty() && form.frames()->currentWidget() == form.logonFrame());

    // A report package while logged off is only refused; a backup goes to the logon view.
    QList<ShownMessage> shown;
    // Captures every message the program would show and answers OK, so no dialog blocks the test.
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        shown << m;
        return MessageAnswer(mrOk);
    });
    for (const QString &path : {QStringLiteral("/in/new.rep"), QStringLiteral("/in/old.dbk")}) {
        bool done = false;
        // Each later copy claims and hands over on its own thread while QTRY_VERIFY keeps this
        // thread's event loop running, so the first owner can receive the handover.
        QThread *later = QThread::create([&] {
            TSingleInstance second(QStringLiteral("test-mainform"), dir.path());
            if (!second.claim())
                second.handOver(path);
        });
        QObject::connect(later, &QThread::finished, [&] { done = true; });
        later->start();
        QTRY_VERIFY(done);
        // The finished signal is emitted before the thread has fully ended, so wait before
        // deleting it.
        later->wait();
        delete later;
    }
    // Both handovers raise the window, including the refused report package.
    QTRY_COMPARE(raised.count(), 2);
    QTRY_COMPARE(form.logonFrame()->parameter(), QStringLiteral("RESTORE=/in/old.dbk"));
    // Only the report package produced a message.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Not Logged On"));
}
