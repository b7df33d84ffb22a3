#pragma once
#include "shell/ui/baseform.h"

#include <QList>
#include <QString>

class QListWidget;
class QPushButton;
class TdmDB;

// "Select Patients / Contacts": a list of people built up with the person selector.
class TMultiPerSelectorForm : public TBaseForm {
    Q_OBJECT
public:
    // firstKey: a key typed where the list was asked for; "&Add" starts with it.
    explicit TMultiPerSelectorForm(QWidget *owner = nullptr, const QString &firstKey = {}, TdmDB *db = nullptr);

    // IDs joined by ","; their names are read in the user's format. Raises
    // EAmbrovexError when the text holds anything but whole numbers.
    void SetIDs(const QString &ids);
    QString GetIDs() const;
    // The names joined by "; ".
    QString GetNames() const;
    QList<qint64> ids() const { return m_ids; }

    // Adds the people chosen in the selector (those not already listed).
    void Add(const QString &firstKey = {});
    // Adds people by ID and name, skipping any already listed.
    void AddPeople(const QList<qint64> &ids, const QStringList &names);
    void RemoveSelected();
    void Clear();

    QListWidget *nameList() const { return m_names; }
    void AfterShow() override;

private:
    TdmDB &database() const;

    TdmDB *m_db;
    QString m_firstKey;
    QList<qint64> m_ids;
    QListWidget *m_names = nullptr;
};
