#include "shell/ui/aboutform.h"

#include "base/appinfo.h"
#include "platform/paths.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <libpq-fe.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unicode/uversion.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

namespace {

// The program's picture: the installed one, else the program's mark drawn here.
QPixmap programPicture()
{
    // Used only if the path is a file and the image decodes; a missing or unreadable file falls
    // back to the drawn mark.
    const QString file = paths().imagesDir + QStringLiteral("/about.bmp");
    if (QFileInfo(file).isFile()) {
        const QPixmap installed(file);
        if (!installed.isNull())
            return installed;
    }
    // A 96 by 96 transparent canvas holding a rounded square inset 4 pixels on each side, with a
    // bold letter centred in the same square.
    QPixmap mark(96, 96);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 18, 18);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(56);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 88, 88), Qt::AlignCenter, QStringLiteral("A"));
    return mark;
}

QString escaped(const QString &text)
{
    // Every library field, URLs included, passes through this, so characters such as < or & in a
    // name or link cannot break the table markup.
    return text.toHtmlEscaped();
}

} // namespace

QString TAboutForm::copyrightText()
{
    return QStringLiteral("Copyright \u00a9 2005 Velmora Software. All rights reserved.");
}

QList<TAboutForm::Library> TAboutForm::libraries()
{
    const int pq = PQlibVersion(); // e.g. 160004 for 16.4
    // Older client versions have three parts: 90605 is below 100000 and gives 9.6.5 (90605/10000,
    // 90605/100%100 and 90605%100).
    const QString pqVersion = pq >= 100000 ? QStringLiteral("%1.%2").arg(pq / 10000).arg(pq % 10000)
                                           : QStringLiteral("%1.%2.%3").arg(pq / 10000).arg(pq / 100 % 100).arg(pq % 100);
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("GNU Lesser General Public License v3"),
         QStringLiteral("The Qt Company Ltd. and other contributors"),
         QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html")},
        {QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion()), QStringLiteral("Public domain"),
         QStringLiteral("The authors of SQLite have dedicated it to the public domain"),
         QStringLiteral("https://www.sqlite.org/copyright.html")},
        {QStringLiteral("libpq (PostgreSQL client library)"), pqVersion, QStringLiteral("PostgreSQL Licence"),
         QStringLiteral("The PostgreSQL Global Development Group; the Regents of the University of California"),
         QStringLiteral("https://www.postgresql.org/about/licence/")},
        {QStringLiteral("libzip"), QString::fromLatin1(zip_libzip_version()), QStringLiteral("BSD 3-Clause Licence"),
         QStringLiteral("Dieter Baron and Thomas Klausner"), QStringLiteral("https://libzip.org/license/")},
        {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string()), QStringLiteral("ISC Licence"),
         QStringLiteral("Frank Denis"), QStringLiteral("https://opensource.org/license/isc-license-txt")},
        {QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("zlib Licence"),
         QStringLiteral("Jean-loup Gailly and Mark Adler"), QStringLiteral("https://zlib.net/zlib_license.html")},
        {QStringLiteral("ICU"), QString::fromLatin1(U_ICU_VERSION), QStringLiteral("Unicode Licence (ICU)"),
         QStringLiteral("Unicode, Inc. and others"), QStringLiteral("https://www.unicode.org/copyright.html")},
        {QStringLiteral("libxlsxwriter"), QString::fromLatin1(LXW_VERSION), QStringLiteral("BSD 2-Clause Licence"),
         QStringLiteral("John McNamara"), QStringLiteral("https://libxlsxwriter.github.io/license.html")},
        // The spelling checker's dictionaries and library come with the word processor.
        {QStringLiteral("Hunspell"), QString(), QStringLiteral("Mozilla Public License 1.1, GPL 2.0 or LGPL 2.1"),
         QStringLiteral("N\u00e9meth L\u00e1szl\u00f3 and others"),
         QStringLiteral("https://github.com/hunspell/hunspell/blob/master/COPYING")},
    };
}

TAboutForm::TAboutForm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowTitle(QStringLiteral("About ") + AppInfo::programTitle());

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("imProgram"));
    m_picture->setPixmap(programPicture());
    m_picture->setAccessibleName(AppInfo::programTitle());
    // Top-aligned, so a tall text column beside it does not centre the picture vertically.
    m_picture->setAlignment(Qt::AlignTop);

    auto *title = new QLabel(AppInfo::programTitle(), this);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont big = title->font();
    // Scaled from the label's own font, so the title grows with the system font size.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    m_version = new QLabel(QStringLiteral("Version ") + AppInfo::versionText() + QStringLiteral(" build ")
                               + AppInfo::buildText(),
                           this);
    m_version->setObjectName(QStringLiteral("lbVersion"));
    // Selectable, so the version and build can be copied.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *copyright = new QLabel(copyrightText(), this);
    copyright->setObjectName(QStringLiteral("lbCopyright"));

    auto *heading = new QLabel(QStringLiteral("This program includes the following libraries, used under their "
                                              "licences:"),
                               this);
    heading->setWordWrap(true);
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">");
    for (const Library &lib : libraries()) {
        html += QStringLiteral("<tr><td><b>") + escaped(lib.name) + QStringLiteral("</b>")
                + (lib.version.isEmpty() ? QString() : QLatin1Char(' ') + escaped(lib.version))
                + QStringLiteral("<br>Copyright \u00a9 ") + escaped(lib.copyright) + QStringLiteral("<br>")
                + escaped(lib.licence) + QStringLiteral(" &ndash; <a href=\"") + escaped(lib.licenceUrl)
                + QStringLiteral("\">") + escaped(lib.licenceUrl) + QStringLiteral("</a></td></tr>");
    }
    html += QStringLiteral("</table>");
    m_licences = new QTextBrowser(this);
    m_licences->setObjectName(QStringLiteral("reLicences"));
    m_licences->setAccessibleName(QStringLiteral("Library Licences"));
    // A click on a licence link opens it in the system's browser instead of navigating inside the
    // text box.
    m_licences->setOpenExternalLinks(true);
    m_licences->setHtml(html);
    // Links the heading to the text box as its label.
    heading->setBuddy(m_licences);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // Kept for okButton(), which gives access to the button the box created.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setAccessibleName(QStringLiteral("OK"));
    // OK accepts and closes the dialog; it is the only button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(m_version);
    text->addWidget(copyright);
    // The stretch keeps the three labels packed at the top, next to the picture.
    text->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_picture);
    // Stretch factor 1 lets the text column take the width beside the picture; the licence browser
    // below likewise takes the spare height.
    top->addLayout(text, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(heading);
    layout->addWidget(m_licences, 1);
    layout->addWidget(buttons);
    resize(560, 520);
}
