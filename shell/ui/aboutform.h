#pragma once
#include "shell/ui/baseform.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTextBrowser;

// The about box: the program's picture, its version and build, the copyright, and the
// libraries shipped with it, each with its version and licence.
class TAboutForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *owner = nullptr);

    struct Library {
        QString name;
        QString version;   // as the library reports it; empty when it is not linked in
        QString licence;   // the licence's name
        QString copyright; // its holders
        QString licenceUrl;
    };
    // The libraries the program ships with, in the order shown.
    static QList<Library> libraries();
    static QString copyrightText();

    QLabel *pictureLabel() const { return m_picture; }
    QLabel *versionLabel() const { return m_version; }
    QTextBrowser *licenceText() const { return m_licences; }
    QPushButton *okButton() const { return m_ok; }

private:
    QLabel *m_picture = nullptr;
    QLabel *m_version = nullptr;
    QTextBrowser *m_licences = nullptr;
    QPushButton *m_ok = nullptr;
};
