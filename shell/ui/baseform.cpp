#include "shell/ui/baseform.h"

#include "base/prefs.h"
#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"

#include <QCloseEvent>

namespace {

bool editorsOnTaskBar()
{
    return !Globals::Prefs
           || Globals::Prefs->ReadBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskBar"), true, true);
}

// A window with a parent is transient for it: it stays above it and gets no taskbar
// entry of its own. A window without one gets its own entry.
QWidget *parentFor(bool applicationWindow, QWidget *owner)
{
    QWidget *mainWindow = Globals::Controller ? Globals::Controller->mainWindowWidget() : nullptr;
    if (editorsOnTaskBar())
        return applicationWindow ? nullptr : owner;
    return owner ? owner : mainWindow;
}

Qt::WindowFlags flagsFor(bool applicationWindow)
{
    Qt::WindowFlags f = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                        | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint;
    if (applicationWindow)
        return f | Qt::Window | Qt::WindowMinimizeButtonHint;
    return f | Qt::Dialog;
}

} // namespace

TBaseForm::TBaseForm(QWidget *owner)
    : TBaseForm(false, owner)
{
}

TBaseForm::TBaseForm(ApplicationWindowTag, QWidget *owner)
    : TBaseForm(true, owner)
{
}

TBaseForm::TBaseForm(bool applicationWindow, QWidget *owner)
    : QDialog(parentFor(applicationWindow, owner), flagsFor(applicationWindow)), m_applicationWindow(applicationWindow)
{
    // Queued on this object: a window freed before the event loop runs never gets it.
    QMetaObject::invokeMethod(this, &TBaseForm::firstMessage, Qt::QueuedConnection);
}

void TBaseForm::AfterShow() {}
bool TBaseForm::CanCloseForm() { return true; }
void TBaseForm::DataChanged(const TDataChangeList &) {}
void TBaseForm::BeforeClinicChange() {}
void TBaseForm::AfterClinicChange() {}

void TBaseForm::firstMessage()
{
    if (TdmGlobals *g = TdmGlobals::instance())
        g->ApplyEditStyles(this);
    AfterShow();
}

bool TBaseForm::MayClose() { return m_closeQuery ? m_closeQuery() : CanCloseForm(); }

void TBaseForm::closeEvent(QCloseEvent *event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    m_inClose = true;
    QDialog::closeEvent(event);
    m_inClose = false;
}

void TBaseForm::reject()
{
    if (!m_inClose && !MayClose())
        return;
    QDialog::reject();
}

void IRecordEditor::EditorParam(const QString &) {}
