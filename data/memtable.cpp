#include "data/memtable.h"

void TMemTable::setColumns(const QVector<FieldDef> &columns)
{
    m_columns = columns;
    m_index.clear();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString key = m_columns[i].name.toLower();
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

int TMemTable::fieldIndex(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

int TMemTable::fieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EAmbrovexError(QStringLiteral("TMemTable"), QStringLiteral("FieldByName"),
                             QStringLiteral("unknown field : ") + name);
    return i;
}

void TMemTable::appendRow(Row row)
{
    row.resize(m_columns.size());
    m_rows.append(std::move(row));
}

void TMemTable::clear()
{
    m_rows.clear();
    m_columns.clear();
    m_index.clear();
}

int TMemTable::locate(const QString &field, const QVariant &value) const
{
    const int c = fieldByName(field);
    const bool text = value.metaType().id() == QMetaType::QString;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariant &v = m_rows[r][c];
        if (text ? v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0 : v == value)
            return r;
    }
    return -1;
}
