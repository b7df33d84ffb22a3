/*
 * Shows one person's appointment history in a tree view over a TGridModel filled from
 * AppHistorySQL. The constructor builds the widgets and runs load(-1), so the columns exist before
 * any person is set. SetPerson and Refresh later reload for m_perID through load. load keeps the
 * focused appointment, sorts by Start descending when no sort is set, caps column widths, updates
 * the count and shows the waiting-list link when HasWaitEntries finds entries. Double-clicks and
 * the link become the appActivated and waitListRequested signals.
 */
#include "diary/ui/edappgridframe.h"

#include "data/dmdb.h"
#include "diary/diaryops.h"
#include "records/personops.h"

#include "lists/ui/gridmodel.h"
#include "shell/ui/guarded.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

TEdAppGridFrame::TEdAppGridFrame(TdmDB &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("TEdAppGridFrame"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    lbTitle = new QLabel(QStringLiteral("<b>Appointment History</b>"), this);
    lbWaiting = new QLabel(QStringLiteral("<a href=\"wait\">This patient is waiting for an appointment</a>"), this);
    lbWaiting->setAccessibleName(QStringLiteral("This patient is waiting for an appointment"));
    lbWaiting->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbWaiting->hide();
    header->addWidget(lbTitle);
    header->addStretch();
    header->addWidget(lbWaiting);
    layout->addLayout(header);

    m_model = new TGridModel(this);
    // Captions as everywhere else; the key is not for people to read.
    m_model->setNewColumnHook([this](TGridColumn &column) {
        column.caption = m_db.FieldCaption(column.field);
        // A field named ID in any case starts hidden; every other column starts visible with the
        // database's caption for its field.
        column.visible = column.field.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0;
    });
    tvApps = new QTreeView(this);
    tvApps->setModel(m_model);
    tvApps->setRootIsDecorated(false);
    tvApps->setUniformRowHeights(true);
    tvApps->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvApps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvApps->setAccessibleName(QStringLiteral("Appointment History"));
    layout->addWidget(tvApps);
    lbCount = new QLabel(this);
    lbCount->setAccessibleName(QStringLiteral("Appointment count"));
    layout->addWidget(lbCount);

    connectGuarded(lbWaiting, &QLabel::linkActivated, this, [this] { emit waitListRequested(); });
    connectGuarded(tvApps, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // Only positive IDs are emitted, so a row that idOf maps to 0 or below does nothing on a
        // double-click.
        const qint64 id = m_model->idOf(index);
        if (id > 0)
            emit appActivated(id);
    });

    // The columns, from a query that reads no row.
    load(-1);
}

TEdAppGridFrame::~TEdAppGridFrame() = default;

void TEdAppGridFrame::SetPerson(qint64 perID)
{
    // Asking for the same person returns at once: no query runs, and the focus and scrolling stay
    // as they are.
    if (perID == m_perID)
        return;
    m_perID = perID;
    Refresh();
}

void TEdAppGridFrame::Refresh()
{
    // m_perID stays -1 until SetPerson is called, so nothing is read before then.
    if (m_perID < 0)
        return;
    load(m_perID);
}

void TEdAppGridFrame::load(qint64 perID)
{
    // Taken before setTable replaces the rows, so the appointment focused now can be looked up
    // again in the new table.
    const qint64 focused = focusedAppID();
    auto table = std::make_shared<TMemTable>();
    // A negative perID uses nfDefault rather than the user's CurrentNameFormat.
    m_db.LoadMemTable(AppHistorySQL(perID < 0 ? nfDefault : CurrentNameFormat(), perID), *table, false,
                      QStringLiteral("Reading Appointments"), true);
    m_model->setTable(table);
    const int start = m_model->columnOfField(QStringLiteral("Start"));
    // A sort is set only while there are no sort keys, so a sort chosen later survives reloads. A
    // table without a Start column gives -1 and no sort.
    if (m_model->sortKeys().isEmpty() && start >= 0)
        m_model->setSortKeys({{start, Qt::DescendingOrder}});
    // Every column as wide as its contents, but no wider than 120 pixels.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        tvApps->setColumnHidden(c, !m_model->gridColumn(c).visible);
        tvApps->resizeColumnToContents(c);
        if (tvApps->columnWidth(c) > 120)
            tvApps->setColumnWidth(c, 120);
    }

    // The focus returns to the previous appointment while its ID is still in the table, and goes
    // to the first row otherwise. With no rows, nothing is focused.
    QModelIndex current = focused > 0 ? m_model->indexOfID(focused) : QModelIndex();
    if (!current.isValid() && m_model->rowCount() > 0)
        current = m_model->index(0, 0);
    if (current.isValid())
        tvApps->setCurrentIndex(current);
    lbCount->setText(QString::number(m_model->dataRowCount()));
    // The link stays hidden for the constructor's load(-1) and for person 0, so HasWaitEntries is
    // asked only about positive IDs.
    lbWaiting->setVisible(perID > 0 && HasWaitEntries(m_db, perID));
}

int TEdAppGridFrame::appCount() const
{
    return m_model->dataRowCount();
}

qint64 TEdAppGridFrame::focusedAppID() const
{
    return m_model->idOf(tvApps->currentIndex());
}
