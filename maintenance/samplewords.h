#pragma once
#include <QStringList>

// Word lists of the sample database: made-up people, streets and towns of a
// made-up county. Telephone numbers come from the ranges set aside for drama
// (01632 960xxx, 07700 900xxx) and e-mail addresses use the example domains, so no
// generated contact detail belongs to anyone.
namespace SampleWords {

const QStringList &maleFirstnames();
const QStringList &femaleFirstnames();
const QStringList &lastnames();
const QStringList &streets();
const QStringList &streetKinds();
const QStringList &houseNames();

struct Town {
    const char *name;
    const char *county;
    const char *postcodeDistrict;
};
const QVector<Town> &towns();

const QStringList &occupations();
const QStringList &noteLines();
const QStringList &appointmentNotes();

} // namespace SampleWords
