#include "shell/ui/filemonitor.h"
#include "shell/ui/guarded.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "data/baserec.h"
#include "data/dmdb.h"
#include "data/storedfile.h"
#include "data/tablenumbers.h"
#include "records/recfields.h"
#include "shell/ui/globals.h"
#include "shell/ui/imagefield.h"
#include "shell/ui/messages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCheckIntervalMs = 10000;
constexpr int kImageWidth = 600;

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

QString tableNameOf(int tableNumber)
{
    switch (tableNumber) {
    case tnFile: return QStringLiteral("File");
    case tnDoc: return QStringLiteral("Doc");
    case tnImg: return QStringLiteral("Img");
    default: return {};
    }
}

} // namespace

TFileMonitor::TFileMonitor(TdmDB *db, QObject *parent) : QObject(parent), m_db(db)
{
    m_timer.setInterval(kCheckIntervalMs);
    connectGuarded(&m_timer, &QTimer::timeout, this, &TFileMonitor::onTimer);
}

TFileMonitor::~TFileMonitor() = default;

void TFileMonitor::Watch(const QString &path, int tableNumber, qint64 id)
{
    const QString table = tableNameOf(tableNumber);
    if (table.isEmpty())
        throw EAmbrovexError(QStringLiteral("TFileObj"), QStringLiteral("Create"),
                             QStringLiteral("unhandled Rec class"));
    TFileObj f;
    f.path = path;
    f.tableNumber = tableNumber;
    f.id = id;
    if (m_db) {
        auto t = m_db->QueryToMemTable(QStringLiteral("SELECT Name FROM %1 WHERE ID=%2").arg(table).arg(id));
        if (t && t->rowCount() > 0)
            f.name = t->value(0, 0).toString();
    }
    const QFileInfo info(path);
    f.modified = info.lastModified();
    f.size = info.size();
    f.hash = hashOf(path);
    m_files.push_back(std::move(f));
}

void TFileMonitor::Start()
{
    m_timer.start();
}

void TFileMonitor::Stop()
{
    // A last look while the user is still logged on, so a change saved in the other
    // program just before the log-off is offered rather than dropped; the program is
    // being left, so it need not be the active one.
    if (!m_files.empty() && Globals::LoggedOn) {
        const bool requireActive = std::exchange(m_requireActive, false);
        RunGuarded([this] { CheckNow(); });
        m_requireActive = requireActive;
    }
    m_timer.stop();
    m_files.clear();
}

void TFileMonitor::Pause()
{
    m_timer.stop();
}

void TFileMonitor::onTimer()
{
    m_timer.stop();
    if (!Globals::LoggedOn)
        return;
    if (m_queue)
        m_queue();
    else
        CheckNow();
}

bool TFileMonitor::OpenElsewhere(const QString &path)
{
    // Linux has no share modes. A write lease is refused while any other descriptor
    // of the file is open, which is the nearest thing to "cannot be opened exclusively".
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool busy = false;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        busy = errno == EAGAIN || errno == EBUSY;
    ::close(fd);
    return busy;
}

void TFileMonitor::CheckNow()
{
    if (!Globals::LoggedOn || m_checking)
        return;
    if (m_requireActive && QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    m_checking = true;
    struct Reset {
        TFileMonitor *m;
        ~Reset()
        {
            m->m_checking = false;
            if (Globals::LoggedOn)
                m->m_timer.start();
        }
    } reset{this};

    for (size_t i = 0; i < m_files.size();) {
        const TFileObj &f = m_files[i];
        const QFileInfo info(f.path);
        if (!info.exists()) {
            m_files.erase(m_files.begin() + qsizetype(i));
            continue;
        }
        if (OpenElsewhere(f.path)) {
            ++i;
            continue;
        }
        // Most programs here read a file and let go of it, so being closed says nothing:
        // only a file whose content changed is offered.
        if (info.lastModified() == f.modified && info.size() == f.size && hashOf(f.path) == f.hash) {
            ++i;
            continue;
        }
        const bool yes = AskYesNo(
            QStringLiteral("It appears that you may have made changes to \"") + f.name
                + QStringLiteral("\"\rwith another Windows application.\r\rDo you want Ambrovex to save these "
                                 "changes in your database?"),
            QStringLiteral("Save Changes From Other Application?"));
        if (yes)
            storeBack(f); // a failure leaves the file watched, to be offered at the next check
        m_files.erase(m_files.begin() + qsizetype(i));
    }
}

void TFileMonitor::storeBack(const TFileObj &file)
{
    TWorkScope work(Globals::Work, QStringLiteral("Saving TFileObj"));
    const QString table = tableNameOf(file.tableNumber);
    TBaseRec rec(QLatin1Char('T') + table, file.tableNumber, schemaFieldDefs(table), m_db);
    rec.Load(file.id); // the row as it is now; "Record Not Found" when it was deleted meanwhile
    qint64 size = 0;
    if (file.tableNumber == tnImg) {
        const QByteArray jpeg = LoadImageForField(file.path, kImageWidth);
        rec.SetField(QStringLiteral("Data"), jpeg);
        size = jpeg.size();
    } else {
        QByteArray stored;
        size = StoredFile::PackFile(file.path, stored);
        rec.SetField(QStringLiteral("Data"), stored);
    }
    rec.SetField(QStringLiteral("FileSize"), size);
    rec.Save(); // tells the controller, so open views show the new size
}
