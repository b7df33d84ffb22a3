#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class TdmDB;

// One working copy of a stored document, picture or file, opened in another program.
// The record is read again by ID when the change is taken back, so that changes
// others made to the row meanwhile are kept, and a row deleted meanwhile is not
// written again.
struct TFileObj {
    QString path;
    int tableNumber = -1; // File, Doc or Img
    qint64 id = 0;
    QString name;         // the record's Name, for the question
    // What the file looked like when it was handed out; only a changed file is offered.
    QDateTime modified;
    qint64 size = -1;
    QByteArray hash;
};

// Watches the working copies of stored files; when one was changed and the other
// program has let go of it, asks whether to take the change back into the database.
class TFileMonitor : public QObject {
    Q_OBJECT
public:
    explicit TFileMonitor(TdmDB *db, QObject *parent = nullptr);
    ~TFileMonitor() override;

    // After the file was written to the temporary folder and opened. Raises
    // "TFileObj.Create failed : unhandled Rec class" for tables other than File, Doc, Img.
    void Watch(const QString &path, int tableNumber, qint64 id);
    void Start();  // at logon
    void Stop();   // at log-off: a last look, then forgets every file
    void Pause();  // the program lost the focus
    void CheckNow();

    int watchedCount() const { return int(m_files.size()); }
    const QTimer &timer() const { return m_timer; }
    // Tests run without an active window; the check is then allowed all the same.
    void setRequireActive(bool on) { m_requireActive = on; }
    // Runs the check later (the idle queue in the program); at once when not set.
    void setQueueCheck(std::function<void()> queue) { m_queue = std::move(queue); }

    // Is another program holding the file open? Always false where this cannot be told.
    static bool OpenElsewhere(const QString &path);

private:
    void onTimer();
    void storeBack(const TFileObj &file);

    TdmDB *m_db;
    std::vector<TFileObj> m_files;
    QTimer m_timer;
    bool m_checking = false;
    bool m_requireActive = true;
    std::function<void()> m_queue;
};
