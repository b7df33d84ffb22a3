#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFont;
class QWidget;
class TAccess;
class TController;
class TPrefs;
class TSettings;
class TSounds;
class TWork;

// The globals module: computes the program's identity and folders, registers the
// sound events, fixes the date formats, owns the application-wide objects (created
// in a fixed order, freed in a fixed order) and offers the shared dialogs.
// Exactly one exists while the program runs.
class TdmGlobals : public QObject {
    Q_OBJECT
public:
    explicit TdmGlobals(QObject *parent = nullptr);
    ~TdmGlobals() override;

    static TdmGlobals *instance();

    QString versionText() const { return m_versionText; }
    QString buildText() const { return m_buildText; }
    // Where the ID generator's counter starts this run (0..99).
    int idCounterStart() const { return m_idCounterStart; }

    TSounds *sounds() const { return m_sounds.get(); }
    void PlaySound(int n);

    // Single-line text edits get their common height; memos are left alone.
    void ApplyEditStyles(QWidget *container);

    // The chosen folder, or empty when cancelled. title is shown inside the dialog.
    QString BrowseFolder(const QString &caption, const QString &title, const QString &initialFolder);
    // filter in the form "Description|*.ext;*.ext2|..."; "All Files" is always offered
    // last. The chosen file, or empty when cancelled.
    QString OpenFileDialog(const QString &title, const QString &filter, const QString &initialFile,
                           const QString &defaultExt);
    QString SaveFileDialog(const QString &title, const QString &filter, const QString &initialFile,
                           const QString &defaultExt);
    // True, and font changed, when the user confirmed a font.
    bool ChooseFont(QFont &font);

    // Told of every application-wide object as it is created (true) and freed (false).
    using LifetimeObserver = std::function<void(const QString &className, bool created)>;
    static void setLifetimeObserver(LifetimeObserver observer);

private:
    void createSingletons();
    void freeSingletons();
    void created(const char *className);
    void freeing(const char *className);

    QString m_versionText;
    QString m_buildText;
    int m_idCounterStart = 0;

    // In order of creation; see createSingletons() and freeSingletons().
    std::unique_ptr<TPrefs> m_prefs;
    std::unique_ptr<TSounds> m_sounds;
    std::unique_ptr<TAccess> m_access;
    std::unique_ptr<TWork> m_work;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TController> m_controller;
};

// A file filter with "All Files (*.*)|*.*" appended (or only that for an empty filter).
QString WithAllFilesFilter(const QString &filter);
// "Description|*.a;*.b|..." to Qt's "Description (*.a *.b);;..." form. A pattern group
// already in the description is not repeated; "*.*" matches every file.
QString ConvertFileFilter(const QString &filter);

// Plays sound n through the globals module, if there is one.
void PlaySound(int n);
