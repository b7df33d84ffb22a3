#pragma once
#include "data/datachange.h"

#include <QString>
#include <QWidget>

// Base of the views the main window shows one at a time. The controller creates a
// view on first use and drives it through these hooks; all are empty here.
class TBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget *parent = nullptr);

    // Set by the controller when it creates the view; 0 before.
    int viewType() const { return m_viewType; }
    void setViewType(int type) { m_viewType = type; }
    // Is this the controller's current view?
    bool IsCurrent() const;

    // The parameter of every request to show the view, also when it is current already.
    virtual void SetParam(const QString &parameter);
    // Once, right after the controller created the view.
    virtual void Initialize();
    // Once, after the view was first mounted and that event has been handled.
    virtual void AfterShow();
    virtual void Activate();
    virtual void Deactivate();
    virtual void MainFormActivated();
    // Each batch of saved and deleted records; the list is valid during the call only.
    virtual void DataChanged(const TDataChangeList &changes);
    virtual void BeforeClinicChange();
    virtual void AfterClinicChange();

    // The controller calls this when it mounts the view: the edit styles are applied
    // and AfterShow runs once the current event is over, the first time only.
    void PostFirstMessage();

private:
    void firstMessage();

    int m_viewType = 0;
    bool m_shown = false;
};
