#pragma once
// Named grid layouts of a list class, kept in the Layout table and shared by all
// users (Staff_ID and Clinic_ID stay 0). Data holds the grid view's stored state,
// Data2 the ticked column captions joined by ",".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class TdmDB;

struct GridLayout {
    qint64 id = -1;
    QString name;
    QByteArray data;
    QString data2;
};

inline constexpr char kDefaultLayoutName[] = "Default";

// The layouts of a class ordered by name without regard to case (Data left empty).
QVector<GridLayout> GridLayoutList(TdmDB &db, const QString &className);
// One layout with its data; id -1 when there is none.
GridLayout LoadGridLayout(TdmDB &db, qint64 id);
GridLayout FindGridLayout(TdmDB &db, const QString &className, const QString &name);

// The name a layout is saved under: "_def" becomes "Default"; "Default" itself (any
// case) raises the friendly "Cannot Overwrite Default Layout" error.
QString LayoutSaveName(const QString &name);
// Saves (or overwrites, compared upper-cased) the class's layout of that name and
// returns its ID. The name goes through LayoutSaveName first.
qint64 SaveGridLayout(TdmDB &db, const QString &className, const QString &name, const QByteArray &data,
                      const QStringList &tickedCaptions);
// Whether a layout of this name may be deleted (not "Default", any case).
bool LayoutDeletable(const QString &name);
void DeleteGridLayout(TdmDB &db, qint64 id);

// Data2 as the list of captions, and back.
QStringList LayoutCaptions(const QString &data2);
QString LayoutCaptionsText(const QStringList &captions);
