#pragma once
#include "lists/namedvalues.h"
#include "lists/searchsql.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTimeEdit;
class QToolButton;
class TdmDB;
class TMemTable;
class TSearchFrame;

// One criterion line of the search panel, built for one result column.
class TFieldPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int LineHeight = 25;
    static constexpr int LineStep = 30;

    TFieldPanel(TSearchFrame *owner, const QString &expression, const QString &caption, FieldKind fieldKind,
                SearchLineKind kind, bool withFavourite, TdmDB *db, QWidget *parent);
    ~TFieldPanel() override;

    QString expression() const { return m_expression; }
    QString caption() const { return m_caption; }
    SearchLineKind kind() const { return m_kind; }
    FieldKind fieldKind() const { return m_fieldKind; }
    bool isAggregate() const { return IsAggregateExpression(m_expression); }

    bool isFavourite() const;
    void setFavourite(bool on);
    bool isShown() const { return m_shown; }
    void setShown(bool on) { m_shown = on; }

    // Back to "no condition".
    void clear();
    // This line's condition, empty when it adds none. Invalid number criteria raise the
    // friendly error of the numeric criteria.
    QString condition() const;
    QString description() const;
    bool hasCondition() const;

    // The stored form: main value and second value (see TSearchFrame::Save).
    QString mainValue() const;
    QString secondValue() const;
    // Raises EAmbrovexError when the value cannot be read.
    void setValues(const QString &mainValue, const QString &secondValue);

    // ---- per kind ----
    void setText(const QString &text);        // text and number lines
    QString text() const;
    void setMatch(TextMatch mode);
    TextMatch match() const;
    void setYesNoState(int state);            // 0 unticked, 1 ticked, 2 grey
    int yesNoState() const;
    // Chooses a period; fixed ones compute their text from `today`, the others keep
    // the given text.
    void setPeriod(int period, const QString &periodText = {}, const QDate &today = QDate::currentDate());
    int period() const;
    QString periodText() const;
    void setTimes(const QTime &from, const QTime &to);
    QTime timeFrom() const;
    QTime timeTo() const;
    // Sets the IDs and shows the persons' names.
    void setPersonIDs(const QString &ids);
    QString personIDs() const { return m_personIDs; }
    void setLookupID(qint64 id); // -1: nothing chosen
    qint64 lookupID() const;

    // Asks the user again for the chosen period (what choosing it in the box does).
    void askPeriod(int period);
    // Opens the person selector seeded with the current IDs.
    void choosePersons();

    QWidget *editor() const { return m_editor; }
    QWidget *secondControl() const { return m_second; }
    QWidget *favouriteBox() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildEditors(TdmDB *db);
    // The numeric criteria's condition; their complaint carries this line's caption.
    QString numberCondition(const QString &criteria) const;
    QString lookupName() const;

    TSearchFrame *m_owner;
    QString m_expression;
    QString m_caption;
    FieldKind m_fieldKind;
    SearchLineKind m_kind;
    bool m_shown = true;
    QString m_personIDs;
    QPointer<TdmDB> m_db;

    QToolButton *m_favourite = nullptr;
    QLabel *m_label = nullptr;
    QWidget *m_editor = nullptr;
    QWidget *m_second = nullptr;
    QLineEdit *m_edit = nullptr;       // text, number, date period text, person names
    QComboBox *m_combo = nullptr;      // match mode, period, lookup
    QCheckBox *m_check = nullptr;      // yes/no
    QTimeEdit *m_time1 = nullptr;
    QTimeEdit *m_time2 = nullptr;
    QToolButton *m_button = nullptr;   // person
};

// The search panel above a list: a quick-search bar and a full search with one line
// per searchable result column, favourites, match all / any and three sort keys.
class TSearchFrame : public QWidget {
    Q_OBJECT
public:
    explicit TSearchFrame(QWidget *parent = nullptr);
    ~TSearchFrame() override;

    // The database whose lookup lists and person names the lines use; Globals::dmDB
    // when none is set.
    void setDatabase(TdmDB *db);
    TdmDB *database() const;
    // The clinic Reset puts into the clinic line; the main window's current clinic by default.
    void setCurrentClinicSource(std::function<qint64()> source) { m_clinicSource = std::move(source); }

    // ---- lines ----
    void Build(const TMemTable &result, const QString &sql);
    void MarkShown(const TMemTable &result, const QString &sql);
    TFieldPanel *FindLine(const QString &expression) const;
    const QList<TFieldPanel *> &lines() const { return m_lines; }
    // The sort choices; index 0 is the empty choice.
    const QStringList &sortChoices() const { return m_sortChoices; }

    // ---- what the lines ask for ----
    QString Condition() const;
    QString AggregateCondition() const;
    QString Description() const;
    QString OrderBy() const;

    void Save(TNamedValues &values) const;
    void Load(const TNamedValues &values);
    void Reset();

    QString FavouritesText() const;
    // Marks as favourites the lines the comma-separated names name: by expression, or
    // a qualified column by its bare name (Firstname for Per.Firstname) and the other
    // way round. Returns how many lines are favourites now.
    int SetFavourites(const QString &text);

    // ---- faces ----
    void ShowFavourites();
    void ShowAllFields();
    void ShowSortPage();
    bool favouritesOnly() const { return m_favouritesOnly; }
    bool sortPageShown() const;
    void ShowQuickSearch();
    void ShowFullSearch();
    bool quickSearchShown() const { return m_quickShown; }
    void SetQuickSearchOnly(bool on);
    bool quickSearchOnly() const { return m_quickOnly; }
    void SetNoFavourites(bool on);
    bool noFavourites() const { return m_noFavourites; }
    void SetDialogMode(bool on);
    bool dialogMode() const { return m_dialogMode; }

    // What "Perform &Search" does: the full search, or the quick one while its box has the focus.
    void PerformSearch();

    QString quickText() const;
    void setQuickText(const QString &text);
    bool matchAny() const;
    void setMatchAny(bool any);
    // Sort box i (0..2): the chosen expression ("" for none) and the ascending box.
    void setSort(int box, const QString &expression, bool ascending);
    QString sortExpression(int box) const;
    bool sortAscending(int box) const;

    // Bulk changes: layout happens once, when the outermost lock is released.
    void BeginUpdate() { ++m_lock; }
    void EndUpdate();
    void LayoutLines();
    // The height the full search wants inside a panel of a window this high.
    static int FullSearchHeight(int formHeight);

    // ---- controls ----
    QPushButton *searchButton() const { return m_btSearch; }
    QPushButton *showAllButton() const { return m_btShowAll; }
    QPushButton *cancelButton() const { return m_btCancel; }
    QPushButton *resetButton() const { return m_btReset; }
    QLineEdit *quickSearchBox() const { return m_edQuick; }
    QPushButton *quickSearchButton() const { return m_btQuickSearch; }
    QPushButton *quickShowAllButton() const { return m_btQuickShowAll; }
    QComboBox *sortBox(int box) const { return m_sortBoxes[box]; }
    QCheckBox *ascendingBox(int box) const { return m_ascBoxes[box]; }
    QWidget *linesArea() const;

signals:
    void searchRequested();
    void showAllRequested();
    void quickSearchRequested();
    // "&Cancel" in dialog mode.
    void cancelRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool lineCounts(const TFieldPanel *line) const;
    void clearLines();
    void fitPanel();
    void quickSearch();
    void buildUi();
    void arrangeBottom();

    QPointer<TdmDB> m_db;
    std::function<qint64()> m_clinicSource;
    QList<TFieldPanel *> m_lines;
    QStringList m_sortChoices;
    bool m_favouritesOnly = true;
    bool m_quickOnly = false;
    bool m_noFavourites = false;
    bool m_dialogMode = false;
    bool m_quickShown = false;
    bool m_sortShown = false;
    int m_lock = 0;

    QWidget *m_fullPanel = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_lbFavourites = nullptr;
    QLabel *m_lbAllFields = nullptr;
    QLabel *m_lbSortOrder = nullptr;
    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_linesHost = nullptr;
    QWidget *m_sortPage = nullptr;
    QComboBox *m_sortBoxes[3] = {};
    QCheckBox *m_ascBoxes[3] = {};
    QGridLayout *m_bottom = nullptr;
    QWidget *m_matchBox = nullptr;
    QWidget *m_buttonBox = nullptr;
    bool m_bottomTwoRows = false;
    QRadioButton *m_rbAll = nullptr;
    QRadioButton *m_rbAny = nullptr;
    QPushButton *m_btShowAll = nullptr;
    QPushButton *m_btSearch = nullptr;
    QPushButton *m_btCancel = nullptr;
    QPushButton *m_btReset = nullptr;
    QWidget *m_quickBar = nullptr;
    QLineEdit *m_edQuick = nullptr;
    QPushButton *m_btQuickSearch = nullptr;
    QPushButton *m_btQuickShowAll = nullptr;
};
