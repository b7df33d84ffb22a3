#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A small named-value text with sections, in the shape of an ini file:
//
//   [Section]
//   key=value
//
// Keys are compared without regard to case and keep their order. Keys may be SQL
// expressions, so "=", "[" and line breaks in them are escaped with a backslash;
// values escape backslashes and line breaks the same way. Reports keep their search
// criteria in this form, so reading is forgiving: lines it cannot place are skipped.
class TNamedValues {
public:
    TNamedValues() = default;
    static TNamedValues fromText(const QString &text);
    QString toText() const;

    void clear() { m_sections.clear(); }
    bool hasSection(const QString &section) const;
    // Removes the section and everything in it.
    void eraseSection(const QString &section);
    QStringList sections() const;
    // The keys of a section in the order they were written.
    QStringList keys(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;

    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    // Booleans are written as 1 / 0; "true"/"false" are read as well.
    bool boolValue(const QString &section, const QString &key, bool defaultValue) const;
    void setBool(const QString &section, const QString &key, bool value);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section *find(const QString &section) const;
    Section &findOrAdd(const QString &section);

    QList<Section> m_sections;
};
