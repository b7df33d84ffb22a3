/*
 * Gives the views' base class its defaults: every hook does nothing, and the first-mount work is
 * queued so that the edit styles are applied and AfterShow runs after the mounting event has been
 * handled.
 */
#include "shell/ui/baseframe.h"

#include "shell/ui/controller.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"

TBaseFrame::TBaseFrame(QWidget *parent)
    : QWidget(parent)
{
}

bool TBaseFrame::IsCurrent() const
{
    return Globals::Controller && Globals::Controller->CurrentView() == this;
}

void TBaseFrame::SetParam(const QString &) {}
void TBaseFrame::Initialize() {}
void TBaseFrame::AfterShow() {}
void TBaseFrame::Activate() {}
void TBaseFrame::Deactivate() {}
void TBaseFrame::MainFormActivated() {}
void TBaseFrame::DataChanged(const TDataChangeList &) {}
void TBaseFrame::BeforeClinicChange() {}
void TBaseFrame::AfterClinicChange() {}

void TBaseFrame::PostFirstMessage()
{
    // Queued on this object, so it is dropped if the view is freed first.
    QMetaObject::invokeMethod(this, &TBaseFrame::firstMessage, Qt::QueuedConnection);
}

void TBaseFrame::firstMessage()
{
    // PostFirstMessage can queue this more than once, so the flag limits the styles and AfterShow
    // to the first delivery for each view.
    if (m_shown)
        return;
    m_shown = true;
    if (TdmGlobals *g = TdmGlobals::instance())
        g->ApplyEditStyles(this);
    AfterShow();
}
