/*
 * Keeps a list of the program's registered windows and closes them one at a time or in groups, so
 * that a log-off can close everything. Each registered window deletes itself when closed. The
 * registry answers that window's close query, so a forced close-all overrides any refusal. Entries
 * are dropped in two ways: by an explicit close here, or when a window is destroyed and its guard
 * turns null. Lookups by class name or by record always go through OpenForms, so they see only
 * windows that still exist.
 */
#include "shell/ui/windowregistry.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "shell/ui/baseform.h"
#include "shell/ui/messages.h"

#include <QApplication>

TWindowRegistry::TWindowRegistry(QObject *parent) : QObject(parent) {}

// A null form or one already registered is ignored, so registering twice adds no second entry or
// second handler.
void TWindowRegistry::Register(TBaseForm *form)
{
    if (!form || m_forms.contains(form))
        return;
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TBaseForm> guard(form);
    // The window may close if a forced close-all is under way, if it is already gone, or if its
    // own CanCloseForm agrees.
    form->setCloseQuery([this, guard] { return m_closingAll || !guard || guard->CanCloseForm(); });
    connectGuarded(form, &QObject::destroyed, this, &TWindowRegistry::forget);
    m_forms.append(form);
}

void TWindowRegistry::Forget(TBaseForm *form)
{
    m_forms.removeAll(form);
}

void TWindowRegistry::forget()
{
    // Guards are cleared before "destroyed" is sent, so the gone window is the null one.
    m_forms.removeIf([](const QPointer<TBaseForm> &f) { return f.isNull(); });
}

QList<TBaseForm *> TWindowRegistry::OpenForms() const
{
    QList<TBaseForm *> list;
    for (const QPointer<TBaseForm> &f : m_forms)
        if (f)
            list << f.data();
    return list;
}

QList<TBaseForm *> TWindowRegistry::FormsOfClass(const QString &className) const
{
    QList<TBaseForm *> list;
    // Results keep registration order, so FindForm returns the earliest registered match.
    for (TBaseForm *f : OpenForms())
        if (QString::fromLatin1(f->metaObject()->className()).compare(className, Qt::CaseInsensitive) == 0)
            list << f;
    return list;
}

TBaseForm *TWindowRegistry::FindForm(const QString &className) const
{
    const QList<TBaseForm *> list = FormsOfClass(className);
    return list.isEmpty() ? nullptr : list.first();
}

TBaseForm *TWindowRegistry::FindEditor(int editorType, qint64 id) const
{
    // Windows that are not IRecordEditor fail the dynamic_cast and are skipped.
    for (TBaseForm *f : OpenForms()) {
        const auto *editor = dynamic_cast<const IRecordEditor *>(f);
        if (editor && editor->EditorType() == editorType && editor->RecordID() == id)
            return f;
    }
    return nullptr;
}

bool TWindowRegistry::isEmpty() const
{
    return OpenForms().isEmpty();
}

bool TWindowRegistry::CloseForm(TBaseForm *form)
{
    if (!form || !m_forms.contains(form))
        throw EAmbrovexError(QStringLiteral("TController"), QStringLiteral("CloseForm"),
                             QStringLiteral("Form not found"));
    form->raise();
    form->activateWindow();
    // With WA_DeleteOnClose the window is only deleted later by the event loop, so its guard stays
    // non-null. Removing it here is what lets CloseAllForms move on to the next window instead of
    // retrying this one.
    const bool closed = form->close();
    if (closed)
        m_forms.removeAll(form);
    return closed;
}

bool TWindowRegistry::CloseAllForms(bool force)
{
    // Set before any window is asked, so each close query sees the forced flag.
    m_closingAll = force;
    if (force && QApplication::activeModalWidget()) {
        ShowWarning(QStringLiteral("Ambrovex was unable to logoff gracefully as there are\rone or more modal windows "
                                   "open waiting for your input.\r\rThe program will now close down."),
                    QStringLiteral("Unable to Logoff"));
        m_closingAll = false;
        if (m_terminate)
            m_terminate();
        return false;
    }
    bool closed = true;
    try {
        // Stops at the first window that refuses, leaving it and the rest registered; entries
        // whose window is already gone are dropped without a close.
        while (closed && !m_forms.isEmpty()) {
            const QPointer<TBaseForm> first = m_forms.first();
            if (first)
                closed = CloseForm(first);
            else
                m_forms.removeFirst();
        }
    } catch (...) {
        m_closingAll = false;
        throw;
    }
    m_closingAll = false;
    return m_forms.isEmpty();
}

bool TWindowRegistry::CloseForms(const QString &className, bool force)
{
    // The previous flag is restored afterwards, so a call made during a forced close-all does not
    // switch the force off.
    const bool previous = m_closingAll;
    m_closingAll = force;
    bool all = true;
    for (TBaseForm *f : FormsOfClass(className))
        all = CloseForm(f) && all;
    m_closingAll = previous;
    return all;
}
