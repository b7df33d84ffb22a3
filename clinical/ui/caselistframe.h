#pragma once
#include "lists/ui/gridbaseframe.h"

// Cases and their sessions; a row is a session and deleting deletes sessions.
class TGridCaseFrame : public TGridBaseFrame {
    Q_OBJECT
public:
    explicit TGridCaseFrame(QWidget *parent = nullptr);

protected:
    QVector<GridFieldChoice> BuildFieldList() override;
    void DeleteRecords(const QList<qint64> &ids, bool restore) override;
};
