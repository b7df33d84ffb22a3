/*
 * Exercises TGridView, the widget holding a tree view over a TGridModel, together with the
 * GridExport and GridPrint writers, which take a TGridOutput built from a view. The tests drive a
 * shown widget with simulated keys and mouse clicks and read back what screen readers get and what
 * the header paints. They also save and restore layouts and check the files written: delimited
 * text, HTML, XML, workbooks opened with libzip and parsed with QXmlStreamReader, and PDF. Most
 * tests start from the Shown fixture, which shows a view over sample() and waits until it is
 * exposed, so that geometry, input and painting behave as on screen.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/currency.h"
#include "lists/ui/gridexport.h"
#include "lists/ui/gridprint.h"
#include "lists/ui/gridview.h"
#include "support/textrecorder.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QXmlStreamReader>

#include <zip.h>

namespace {

// Holds markup, an ampersand and double quotes, so each writer's escaping shows in its output.
const QString Tricky = QStringLiteral("<b>&\"x\"");
// Group and other read and write bits; new exported files must have none of them.
const QFileDevice::Permissions kOthers =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

// ID 0 is the placeholder row every table has; it must never open.
std::shared_ptr<TMemTable> sample()
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                   {QStringLiteral("Name"), FieldKind::String},
                   {QStringLiteral("Clinic"), FieldKind::String},
                   {QStringLiteral("Amount"), FieldKind::Money},
                   {QStringLiteral("DOB"), FieldKind::Date},
                   {QStringLiteral("Active"), FieldKind::Boolean}});
    // A missing date is stored as an invalid QVariant rather than an invalid QDate, so the cell is
    // NULL.
    auto add = [&](qint64 id, const QString &name, const char *clinic, const char *amount, QDate dob, bool on) {
        t->appendRow({id, name, QString::fromLatin1(clinic), Currency::parse(QString::fromLatin1(amount)).toVariant(),
                      dob.isValid() ? QVariant(dob) : QVariant(), on});
    };
    // ID 0 comes first in table order and has the North clinic, so when grouped by clinic it is
    // the first row of North, ahead of smith.
    add(0, QStringLiteral("<None>"), "North", "0", {}, false);
    add(1, QStringLiteral("smith"), "North", "10.5", QDate(1980, 1, 2), true);
    add(2, Tricky, "South", "2.25", QDate(2001, 12, 31), false);
    add(3, QStringLiteral("Adams"), "South", "3", {}, true);
    return t;
}

// Shows a 600 by 300 view over sample() and waits for the window system to expose it. tree() and
// model() reach the view's parts, and column() maps a field name to its model column.
struct Shown {
    Shown()
    {
        view.resize(600, 300);
        view.setTable(sample());
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QTreeView *tree() { return view.treeView(); }
    TGridModel *model() { return view.model(); }
    int column(const char *field) { return model()->columnOfField(QString::fromLatin1(field)); }
    TGridView view;
};

QByteArray readFile(const QString &name)
{
    // Returns an empty array when the file cannot be opened, so a missing file fails the
    // comparisons rather than the helper.
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray zipEntry(const QString &archive, const char *entry)
{
    // Reads one zip entry with libzip: zip_stat gives its size, and exactly that many bytes are
    // read. Any failure gives an empty array: the archive not opening, the entry being absent, or
    // a short read. After a successful open, the archive is closed on every path.
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, entry, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, entry, 0)) {
            out.resize(qsizetype(st.size));
            if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

// Texts of every element with the given name; fails the test when the XML is not well formed.
QStringList elementTexts(const QByteArray &xml, const QString &element)
{
    QStringList out;
    QXmlStreamReader r(xml);
    // readElementText with IncludeChildElements joins the text of nested elements, so a cell
    // holding inner markup still yields one string.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == element)
            out << r.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << " at line " << r.lineNumber();
    return out;
}

// Cells of the first sheet by reference ("C3"): type attribute and value.
QMap<QString, QPair<QString, QString>> sheetCells(const QString &file)
{
    // Each <c> start element records its reference and t attribute, and the next <v> stores them
    // with the value, so a cell without <v> never enters the map. In the workbook format, t="s"
    // marks a shared-string index, t="b" a boolean, and no t a number.
    QMap<QString, QPair<QString, QString>> cells;
    QXmlStreamReader r(zipEntry(file, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            cells[ref] = {type, r.readElementText()};
        }
    }
    EXPECT_FALSE(r.hasError());
    return cells;
}

} // namespace

TEST(GridView, LayoutRoundTripAndCorruptLayoutsLeaveTheViewAlone)
{
    Shown a;
    // moveColumn changes only the display order. Model column numbers stay the same, which is why
    // visibleColumnsInOrder can be compared with column("Amount").
    a.view.moveColumn(a.column("Amount"), 0);
    a.view.setColumnVisible(QStringLiteral("Clinic"), false);
    a.view.setColumnWidth(a.column("Name"), 123);
    a.view.setSortKeys({{a.column("Name"), Qt::DescendingOrder}});
    a.view.setGroupColumns({a.column("Active")});
    a.view.setGroupByBoxVisible(true);
    a.view.setFooterVisible(false);
    a.view.setGroupFootersVisible(false);
    // Saved after moving Amount first, hiding Clinic, setting Name's width to 123, sorting by Name
    // descending, grouping by Active and toggling the group-by box, the footer and the group
    // footers.
    const QByteArray state = a.view.saveState();

    Shown b;
    // A second view over the same table takes the whole layout, and saving it again gives the same
    // bytes.
    ASSERT_TRUE(b.view.restoreState(state));
    EXPECT_EQ(b.view.visibleColumnsInOrder(), a.view.visibleColumnsInOrder());
    EXPECT_EQ(b.view.visibleColumnsInOrder().first(), b.column("Amount"));
    EXPECT_FALSE(b.view.visibleColumnsInOrder().contains(b.column("Clinic")));
    EXPECT_EQ(b.view.columnWidth(b.column("Name")), 123);
    EXPECT_EQ(b.model()->sortKeys(), (QVector<TGridSortKey>{{b.column("Name"), Qt::DescendingOrder}}));
    EXPECT_EQ(b.model()->groupColumns(), QVector<int>{b.column("Active")});
    EXPECT_TRUE(b.view.isGroupByBoxVisible());
    EXPECT_FALSE(b.view.isFooterVisible());
    EXPECT_FALSE(b.view.groupFootersVisible());
    EXPECT_EQ(b.view.saveState(), state);

    // Snapshot used to prove that each rejected layout leaves the view unchanged.
    const QByteArray before = b.view.saveState();
    QByteArray wrongWidth = state;
    // The layout holds JSON-style pairs such as "width":123. Giving a value the wrong type must
    // fail the whole restore.
    wrongWidth.replace("\"width\":123", "\"width\":\"wide\"");
    // Guards that the replacement found its text, so the case really differs from the good layout.
    ASSERT_NE(wrongWidth, state);
    QByteArray wrongField = state;
    wrongField.replace("\"field\":\"Name\"", "\"field\":7");
    ASSERT_NE(wrongField, state);
    // Cases: empty, text that is no layout, a truncated layout, an empty object, a bare array, the
    // layout with its format name replaced, a wrong-typed width or field, and a groups list with
    // an extra number at its front.
    const QByteArray corrupt[] = {
        QByteArray(),
        QByteArray("not a layout"),
        state.left(state.size() / 2),
        QByteArray("{}"),
        QByteArray("[1,2]"),
        QByteArray(state).replace("AmbrovexGridView", "Other"),
        wrongWidth,
        wrongField,
        QByteArray(state).replace("\"groups\":[", "\"groups\":[1,"),
    };
    for (const QByteArray &bad : corrupt) {
        EXPECT_FALSE(b.view.restoreState(bad)) << bad.toStdString();
        EXPECT_EQ(b.view.saveState(), before);
    }
}

TEST(GridView, ShowOnlyFieldsHidesEveryOtherColumn)
{
    Shown s;
    s.view.setColumnVisible(QStringLiteral("Clinic"), false);
    // Field names are split at commas, trimmed and matched without regard to case. NoSuchField is
    // skipped, and Clinic, hidden just before, is shown again.
    s.view.showOnlyFields(QStringLiteral("name, CLINIC,NoSuchField"));
    EXPECT_EQ(s.view.visibleColumnsInOrder(), (QVector<int>{s.column("Name"), s.column("Clinic")}));
    // An empty list hides every column.
    s.view.showOnlyFields(QString());
    EXPECT_TRUE(s.view.visibleColumnsInOrder().isEmpty());
}

TEST(GridView, OnlyDataRowsWithAnIDOpen)
{
    Shown s;
    QSignalSpy opened(&s.view, &TGridView::recordActivated);
    // Focuses the tree, makes the index current and presses Return, as a keyboard user opens a
    // row.
    auto enterOn = [&](const QModelIndex &index) {
        s.tree()->setFocus();
        s.tree()->setCurrentIndex(index);
        QTest::keyClick(s.tree(), Qt::Key_Return);
    };
    auto doubleClickOn = [&](const QModelIndex &index) {
        s.tree()->scrollTo(index);
        const QPoint at = s.tree()->visualRect(index).center();
        // A real double-click starts with a press on the same row.
        QTest::mouseClick(s.tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(s.tree()->viewport(), Qt::LeftButton, {}, at);
    };

    // IDs 2 and 3 open, by Enter and by double-click. The placeholder ID 0 is refused both ways,
    // so exactly two signals arrive, in that order.
    enterOn(s.model()->indexOfID(2));
    doubleClickOn(s.model()->indexOfID(3, 1));
    enterOn(s.model()->indexOfID(0));
    doubleClickOn(s.model()->indexOfID(0, 1));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened.at(0).at(0).toLongLong(), 2);
    EXPECT_EQ(opened.at(1).at(0).toLongLong(), 3);

    s.view.setGroupColumns({s.column("Clinic")});
    s.view.expandAll();
    opened.clear();
    // Row 0 is the North group, which holds ID 0 and smith.
    const QModelIndex group = s.model()->index(0, 0);
    ASSERT_EQ(s.model()->rowKind(group), TGridModel::GroupRow);
    enterOn(group);
    EXPECT_FALSE(s.tree()->isExpanded(group)); // Enter opens and closes groups
    enterOn(group);
    EXPECT_TRUE(s.tree()->isExpanded(group));
    // Neither a double-click on the group nor Enter on its footer, the group's last child, emits
    // recordActivated. The footer carries no record, so focusedID is 0.
    doubleClickOn(group);
    enterOn(s.model()->index(s.model()->rowCount(group) - 1, 1, group)); // its footer
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(s.view.focusedID(), 0);
}

TEST(GridView, GroupRowsShowTheirTextWhenTheFirstColumnIsHidden)
{
    Shown s;
    s.view.setColumnVisible(QStringLiteral("ID"), false); // lists hide their ID column
    s.view.setGroupColumns({s.column("Clinic")});
    s.view.expandAll();
    // The grab is taken after expandAll. The group row is located through the Name column, which
    // stays shown while ID is hidden.
    const QImage shot = s.tree()->viewport()->grab().toImage();
    const QRect group = s.tree()->visualRect(s.model()->index(0, s.column("Name")));
    ASSERT_FALSE(group.isEmpty());
    // Text means pixels darker than the row's background somewhere along the row.
    const QRgb background = shot.pixel(shot.width() - 2, group.center().y());
    int inked = 0;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = group.top(); y <= group.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) + 60 < qGray(background))
                ++inked;
    EXPECT_GT(inked, 20);
}

TEST(GridView, FocusSelectionAndIncrementalSearch)
{
    Shown s;
    s.view.setGroupColumns({s.column("Clinic")});
    // Collapsed groups open to show a focused row.
    ASSERT_TRUE(s.view.focusID(3));
    EXPECT_EQ(s.view.focusedID(), 3);
    EXPECT_TRUE(s.tree()->isExpanded(s.model()->indexOfID(3).parent()));
    // focusID fails for an ID not in the table. focusRow(1) reaches ID 1, and focusRow(4) fails as
    // past the four data rows.
    EXPECT_FALSE(s.view.focusID(42));
    ASSERT_TRUE(s.view.focusRow(1));
    EXPECT_EQ(s.view.focusedID(), 1);
    EXPECT_FALSE(s.view.focusRow(4));

    // The selection comes back in display order, without the placeholder row and
    // without group rows.
    s.view.expandAll();
    QItemSelectionModel *sel = s.tree()->selectionModel();
    sel->clearSelection();
    // Selects ID 3, ID 1, the placeholder ID 0 and top-level row 1, the South group. Only 1 and 3
    // come back, in the order they are shown.
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    sel->select(s.model()->indexOfID(3), rows);
    sel->select(s.model()->indexOfID(1), rows);
    sel->select(s.model()->indexOfID(0), rows);
    sel->select(s.model()->index(1, 0), rows);
    EXPECT_EQ(s.view.selectedIDs(), (QVector<qint64>{1, 3}));

    // Typing finds rows by the start of the focused column's text, without regard
    // to case; a letter that matches nothing keeps the last match.
    s.view.setGroupColumns({});
    s.tree()->setFocus();
    // Starts on the placeholder's Name cell, so the search looks at the Name column.
    s.tree()->setCurrentIndex(s.model()->indexOfID(0, s.column("Name")));
    // "SM" matches smith. Adding Q finds no name starting "smq", so both the focus and the search
    // text stay.
    QTest::keyClicks(s.tree(), QStringLiteral("SM"));
    EXPECT_EQ(s.view.focusedID(), 1);
    EXPECT_EQ(s.view.incrementalSearchText(), QStringLiteral("SM"));
    QTest::keyClick(s.tree(), Qt::Key_Q);
    EXPECT_EQ(s.view.focusedID(), 1);
    EXPECT_EQ(s.view.incrementalSearchText(), QStringLiteral("SM"));
    // Two backspaces empty the search, and then "<b" finds Tricky, ID 2, by its raw text.
    QTest::keyClick(s.tree(), Qt::Key_Backspace);
    QTest::keyClick(s.tree(), Qt::Key_Backspace);
    QTest::keyClicks(s.tree(), QStringLiteral("<b"));
    EXPECT_EQ(s.view.focusedID(), 2);
    QTest::keyClick(s.tree(), Qt::Key_Escape);
    EXPECT_TRUE(s.view.incrementalSearchText().isEmpty());
}

TEST(GridView, FilterBoxesFilterUntilTurnedOff)
{
    Shown s;
    const int name = s.column("Name");
    // A filter set while the filter row is off leaves all rows shown.
    s.view.setColumnFilter(name, QStringLiteral("a"));
    EXPECT_EQ(s.model()->dataRowCount(), 4); // filtering is off

    s.view.setFilterEnabled(true);
    const QList<QLineEdit *> boxes = s.view.findChildren<QLineEdit *>();
    // There is one line edit per model column, each with the accessible name of its caption
    // followed by " filter".
    ASSERT_EQ(boxes.size(), s.model()->columnCount());
    for (QLineEdit *box : boxes)
        EXPECT_TRUE(box->accessibleName().endsWith(QStringLiteral(" filter")));
    QLineEdit *nameBox = boxes[name];
    EXPECT_EQ(nameBox->accessibleName(), QStringLiteral("Name filter"));

    // Typed text filters after a pause.
    QTest::keyClicks(nameBox, QStringLiteral("AD"));
    EXPECT_EQ(s.model()->dataRowCount(), 4);
    // The count is still 4 right after typing and drops to 1, Adams, once the pause has passed.
    // qWaitFor processes events while it polls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.model()->dataRowCount() == 1; }));
    EXPECT_TRUE(s.view.focusID(3));

    // Turning filtering off shows all rows again and also clears the column filter.
    s.view.setFilterEnabled(false);
    EXPECT_EQ(s.model()->dataRowCount(), 4);
    EXPECT_TRUE(s.model()->columnFilter(name).isEmpty());
}

TEST(GridView, HeaderMenuNamesTheColumnAndGroups)
{
    Shown s;
    const int clinic = s.column("Clinic");
    s.view.setColumnCaption(QStringLiteral("Clinic"), QStringLiteral("Clinic Name"));
    // buildHeaderMenu returns a menu that the caller deletes, here through unique_ptr.
    std::unique_ptr<QMenu> menu(s.view.buildHeaderMenu(clinic));
    const QList<QAction *> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    // The first action is a disabled title built from the column's caption, here the one set just
    // above.
    EXPECT_EQ(actions.first()->text(), QStringLiteral("Clinic Name Column"));
    EXPECT_FALSE(actions.first()->isEnabled());
    QStringList texts;
    for (QAction *a : actions)
        texts << a->text();
    for (const char *wanted : {"Show Group By Box", "Show Footer", "Show Group Footers", "Group By This Field"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(wanted))) << wanted;
    // The menu offers neither Field Chooser nor Remove This Column.
    EXPECT_FALSE(texts.contains(QStringLiteral("Field Chooser")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Remove This Column")));

    // Triggers the first action with exactly this text, or records a failure when the menu has
    // none. The actions work without the menu ever being shown.
    auto trigger = [&](QMenu *m, const char *text) {
        for (QAction *a : m->actions())
            if (a->text() == QLatin1String(text))
                return a->trigger();
        ADD_FAILURE() << "no " << text;
    };
    trigger(menu.get(), "Group By This Field");
    EXPECT_EQ(s.model()->groupColumns(), QVector<int>{clinic});
    // Footers are shown at first, so this toggle hides them.
    trigger(menu.get(), "Show Footer");
    EXPECT_FALSE(s.view.isFooterVisible());
    // A menu built after grouping offers Ungroup This Field for the grouped column.
    std::unique_ptr<QMenu> again(s.view.buildHeaderMenu(clinic));
    trigger(again.get(), "Ungroup This Field");
    EXPECT_TRUE(s.model()->groupColumns().isEmpty());

    // The group-by box names grouped columns by caption; clicking one ungroups it.
    s.view.setGroupByBoxVisible(true);
    s.view.setGroupColumns({clinic});
    // Runs deferred deletions and posted events, so buttons from earlier groupings are gone and
    // the new one is laid out and visible.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QToolButton *button = nullptr;
    for (QToolButton *b : s.view.findChildren<QToolButton *>())
        if (b->isVisible() && b->accessibleName() == QStringLiteral("Ungroup Clinic Name"))
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Clinic Name"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(s.model()->groupColumns().isEmpty());
}

TEST(GridView, ColumnsFitTheirCaptionsAndNarrowedOnesEndInAnEllipsis)
{
    const QString caption = QStringLiteral("Payment Method Reference");
    auto table = [] {
        auto t = std::make_shared<TMemTable>();
        t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt}, {QStringLiteral("PayRef"), FieldKind::String}});
        t->appendRow({qint64(1), QStringLiteral("Card")});
        return t;
    };
    TGridView view;
    view.setNewColumnHook([&](TGridColumn &c) {
        if (c.field == QLatin1String("PayRef"))
            c.caption = caption;
    });
    view.resize(800, 300);
    view.setTable(table());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QHeaderView *header = view.treeView()->header();
    const int c = view.model()->columnOfField(QStringLiteral("PayRef"));
    // At first the column is at least as wide as the header needs for the long caption the hook
    // set.
    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));

    // The user narrows it: a refresh keeps the width, the caption ends in an ellipsis.
    header->resizeSection(c, 60);
    // setTable with a fresh table of the same columns keeps the user's width of 60.
    view.setTable(table());
    EXPECT_EQ(header->sectionSize(c), 60);
    RecordingSheet sheet;
    // RecordingSheet captures the texts the header paints. The narrowed caption must appear as a
    // text starting with P and ending in the ellipsis character U+2026, and never in full.
    header->render(&sheet);
    const QStringList drawn = sheet.allTexts();
    const bool elided = std::any_of(drawn.cbegin(), drawn.cend(), [](const QString &t) {
        return t.startsWith(u'P') && t.endsWith(QChar(0x2026));
    });
    EXPECT_TRUE(elided) << drawn.join(u'|').toStdString();
    EXPECT_FALSE(drawn.contains(caption));
}

// A screen reader must hear what the list shows: the name of a reference, never its ID.
TEST(GridView, AssistiveTechnologyReadsTheShownTexts)
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                   {QStringLiteral("Clinic_ID"), FieldKind::LargeInt},
                   {QStringLiteral("_Clinic"), FieldKind::String},
                   {QStringLiteral("Active"), FieldKind::Boolean},
                   {QStringLiteral("Amount"), FieldKind::Money}});
    // Clinic_ID holds a 19-digit number and _Clinic the name shown for it. Both cells must be read
    // as "North", so the number is never spoken.
    t->appendRow({qint64(7), qint64(2000000000000000042), QStringLiteral("North"), true,
                  Currency::parse(QStringLiteral("1.5")).toVariant()});
    TGridView view;
    view.setTable(t);
    view.setColumnVisible(QStringLiteral("ID"), false);
    view.setColumnVisible(QStringLiteral("Clinic_ID"), false);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view.treeView());
    ASSERT_NE(tree, nullptr);
    QAccessibleTableInterface *table = tree->tableInterface();
    ASSERT_NE(table, nullptr);
    auto spoken = [&](const char *field) {
        QAccessibleInterface *cell = table->cellAt(0, view.model()->columnOfField(QString::fromLatin1(field)));
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    };
    EXPECT_EQ(spoken("Clinic_ID"), QStringLiteral("North"));
    EXPECT_EQ(spoken("_Clinic"), QStringLiteral("North"));
    // A boolean is read as True and money with two decimals, as the cells show them.
    EXPECT_EQ(spoken("Active"), QStringLiteral("True"));
    EXPECT_EQ(spoken("Amount"), QStringLiteral("1.50"));
}

TEST(GridExport, FilesHoldTheShownColumnsAndEscapedValues)
{
    Shown s;
    s.view.setColumnVisible(QStringLiteral("ID"), false);
    s.view.setColumnVisible(QStringLiteral("Clinic"), false);
    s.view.moveColumn(s.column("Amount"), 0);
    s.view.setSortKeys({{s.column("ID"), Qt::DescendingOrder}});
    // false takes all rows; true, used below, takes only the selected ones. Captions follow the
    // shown order: Amount first, with ID and Clinic hidden. Sorting by the hidden ID still orders
    // the rows 3, 2, 1, 0, placeholder included.
    const TGridOutput all = TGridOutput::fromView(s.view, false);
    ASSERT_EQ(all.captions, (QStringList{"Amount", "Name", "DOB", "Active"}));
    ASSERT_EQ(all.rows.size(), 4);

    // QTemporaryDir removes the folder and everything in it when it goes out of scope.
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("grid_export.txt"));
    GridExport::toText(all, text);
    // Lines end in CR LF, so splitting at LF leaves a \r on each line. Every field is quoted,
    // embedded quotes are doubled, and a missing date is an empty quoted field.
    const QList<QByteArray> lines = readFile(text).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "\"Amount\",\"Name\",\"DOB\",\"Active\"\r");
    EXPECT_TRUE(lines[1].startsWith("\"3.00\",\"Adams\",\"\",\"True\"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("\"2.25\",\"<b>&\"\"x\"\"\",")) << lines[2].toStdString();

    const QString html = dir.filePath(QStringLiteral("grid_export.html"));
    GridExport::toHtml(all, html, QStringLiteral("A & B"));
    EXPECT_EQ(elementTexts(readFile(html), QStringLiteral("th")), all.captions);
    const QStringList cells = elementTexts(readFile(html), QStringLiteral("td"));
    // 4 rows by 4 shown columns gives 16 data cells. elementTexts parses the HTML as XML, so it
    // must be well formed; the file holds Tricky as entities, yet the reader gets the raw text
    // back.
    EXPECT_EQ(cells.size(), 16);
    EXPECT_TRUE(cells.contains(Tricky));
    EXPECT_TRUE(readFile(html).contains("&lt;b&gt;&amp;&quot;x&quot;"));

    const QString xml = dir.filePath(QStringLiteral("grid_export.xml"));
    GridExport::toXml(all, xml);
    EXPECT_EQ(elementTexts(readFile(xml), QStringLiteral("column")), all.captions);
    EXPECT_TRUE(elementTexts(readFile(xml), QStringLiteral("cell")).contains(Tricky));

    // New files hold patient details: private to their owner.
    for (const QString &file : {text, html, xml})
        EXPECT_FALSE(QFileInfo(file).permissions() & kOthers) << file.toStdString();

    // Only the selected rows.
    s.tree()->selectionModel()->select(s.model()->indexOfID(1),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // ID 1 alone is selected, replacing any earlier selection, so asking for selected rows only
    // gives one data line.
    const TGridOutput picked = TGridOutput::fromView(s.view, true);
    GridExport::toText(picked, text);
    EXPECT_EQ(readFile(text).split('\n').size(), 3); // header, one row, end of file

    // No file is left behind when the folder does not exist.
    const QString nowhere = dir.filePath(QStringLiteral("missing/grid_export.txt"));
    // Each writer, given a path inside a folder that does not exist, throws EFriendlyException.
    for (auto write : {&GridExport::toText, &GridExport::toXml, &GridExport::toXlsx})
        EXPECT_THROW(write(all, nowhere), EFriendlyException);
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(GridExport, WorkbookHasTypedCells)
{
    Shown s;
    s.view.setColumnVisible(QStringLiteral("ID"), false);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid_export.xlsx"));
    // The file already exists with group read and write set. Overwriting it must keep those
    // permissions and leave no temporary file beside it.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous contents");
    old.close();
    const QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(file, perms));
    GridExport::toXlsx(TGridOutput::fromView(s.view, false), file);
    EXPECT_EQ(QFileInfo(file).permissions(), perms);
    // Listing hidden files as well catches a leftover dot-named temporary file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "temporary file left";

    // The workbook is a zip archive. sharedStrings.xml holds the texts, including the captions and
    // Tricky, unescaped once parsed.
    EXPECT_TRUE(zipEntry(file, "xl/workbook.xml").contains("<sheet "));
    const QStringList strings = elementTexts(zipEntry(file, "xl/sharedStrings.xml"), QStringLiteral("t"));
    for (const QString &s : {QStringLiteral("Name"), QStringLiteral("smith"), Tricky, QStringLiteral("South")})
        EXPECT_TRUE(strings.contains(s)) << s.toStdString();

    const QMap<QString, QPair<QString, QString>> cells = sheetCells(file);
    // Columns: Name, Clinic, Amount, DOB, Active; row 3 is smith.
    EXPECT_EQ(cells.value(QStringLiteral("A1")).first, QStringLiteral("s"));
    // Amount 10.5 is a plain number. DOB is stored as the workbook's day count for smith's birth
    // date, not as text. Active is the boolean 1.
    EXPECT_EQ(cells.value(QStringLiteral("C3")), qMakePair(QString(), QStringLiteral("10.5")));
    EXPECT_EQ(cells.value(QStringLiteral("D3")), qMakePair(QString(), QStringLiteral("29222")));
    EXPECT_EQ(cells.value(QStringLiteral("E3")), qMakePair(QStringLiteral("b"), QStringLiteral("1")));
    EXPECT_FALSE(cells.contains(QStringLiteral("D5"))); // no date
}

// A view over a table of its own, all columns shown in table order.
static TGridOutput outputOf(TGridView &view, std::shared_ptr<TMemTable> table)
{
    // The view is never shown; fromView works from the model and the column state.
    view.setTable(std::move(table));
    return TGridOutput::fromView(view, false);
}

TEST(GridExport, WorkbookKeepsLongNumbersExactAndCutsOverlongTexts)
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("ID"), FieldKind::LargeInt},
                   {QStringLiteral("Count"), FieldKind::Integer},
                   {QStringLiteral("Note"), FieldKind::String}});
    // 40000 characters, more than the 32767 a workbook cell can hold.
    const QString longNote = QString(40000, QLatin1Char('n'));
    // 2000000000000000001 has 19 digits, more than a double keeps exactly; -123456789012345 has
    // 15, which a double holds.
    t->appendRow({qint64(2000000000000000001), 5, longNote});
    t->appendRow({qint64(7), qint64(-123456789012345), QStringLiteral("short")});
    TGridView view;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid_export.xlsx"));
    GridExport::toXlsx(outputOf(view, t), file);

    const QStringList strings = elementTexts(zipEntry(file, "xl/sharedStrings.xml"), QStringLiteral("t"));
    const QMap<QString, QPair<QString, QString>> cells = sheetCells(file);
    // Resolves a shared-string cell (t="s") through its index into strings and returns any other
    // value as written.
    auto shown = [&](const char *ref) {
        const QPair<QString, QString> cell = cells.value(QString::fromLatin1(ref));
        return cell.first == QLatin1String("s") ? strings.value(cell.second.toInt()) : cell.second;
    };
    // The ID column holds a number beyond a double's digits: every ID goes as text.
    EXPECT_EQ(cells.value(QStringLiteral("A2")).first, QStringLiteral("s"));
    EXPECT_EQ(shown("A2"), QStringLiteral("2000000000000000001"));
    EXPECT_EQ(shown("A3"), QStringLiteral("7"));
    // Fifteen digits still fit a number.
    EXPECT_EQ(cells.value(QStringLiteral("B3")), qMakePair(QString(), QStringLiteral("-123456789012345")));
    EXPECT_EQ(cells.value(QStringLiteral("B2")), qMakePair(QString(), QStringLiteral("5")));

    // The cut text is exactly 32767 characters long. It keeps the start of the note unchanged and
    // ends in "[…]".
    const QString cut = shown("C2");
    EXPECT_EQ(cut.size(), 32767);
    EXPECT_TRUE(cut.startsWith(longNote.left(32000)));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("[\u2026]"))) << cut.right(10).toStdString();
    EXPECT_EQ(shown("C3"), QStringLiteral("short"));
}

TEST(GridExport, TextCellsNeverBecomeFormulas)
{
    auto t = std::make_shared<TMemTable>();
    t->setColumns({{QStringLiteral("Text"), FieldKind::String}, {QStringLiteral("Amount"), FieldKind::Money}});
    // A text a spreadsheet could read as a formula gets a leading apostrophe inside its quotes:
    // one starting with =, +, -, @, tab or carriage return. "a=b" and the empty string are written
    // as they are.
    const struct {
        QString text;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
        {QStringLiteral("+1"), "\"'+1\""},
        {QStringLiteral("-1+2"), "\"'-1+2\""},
        {QStringLiteral("@SUM(A1)"), "\"'@SUM(A1)\""},
        {QStringLiteral("\tx"), "\"'\tx\""},
        {QStringLiteral("\rx"), "\"'\rx\""},
        {QStringLiteral("a=b"), "\"a=b\""},
        {QString(), "\"\""},
    };
    for (const auto &c : cases)
        t->appendRow({c.text, Currency::parse(QStringLiteral("-5")).toVariant()});
    TGridView view;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid_export.csv"));
    GridExport::toText(outputOf(view, t), file);
    const QByteArray bytes = readFile(file);
    // Skips the header up to its CR LF, then matches each case in order at a running offset.
    // Ending exactly at the file's end proves nothing else was written.
    int at = int(bytes.indexOf("\r\n")) + 2;
    for (const auto &c : cases) {
        const QByteArray expected = c.written + ",\"-5.00\"\r\n";
        EXPECT_EQ(bytes.mid(at, expected.size()), expected) << c.text.toStdString();
        at += int(expected.size());
    }
    EXPECT_EQ(at, bytes.size());
}

TEST(GridPrint, PdfHasEveryPage)
{
    Shown s;
    auto many = std::make_shared<TMemTable>();
    // Takes the sample's column list so the 300 new rows fill the same fields.
    many->setColumns(s.model()->table()->columns());
    // 300 rows are enough that the printout needs more than one page.
    for (int i = 1; i <= 300; ++i)
        many->appendRow({qint64(i), QStringLiteral("Row %1").arg(i), QStringLiteral("North"),
                         Currency::fromUnits(i).toVariant(), QVariant(), i % 2 == 0});
    s.view.setTable(many);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    GridPrint::toPdf(TGridOutput::fromView(s.view, false), QStringLiteral("Ambrovex Patient Grid"), pdf);
    const QByteArray bytes = readFile(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // Like the exports, the new PDF gets no group or other permissions but keeps the owner's read
    // bit.
    EXPECT_FALSE(QFileInfo(pdf).permissions() & kOthers) << "a printout of patients must be private";
    EXPECT_TRUE(QFileInfo(pdf).permissions() & QFileDevice::ReadOwner);
    // Counts page objects as "/Type /Page" followed by a line break, a slash or a space, which
    // leaves out "/Type /Pages".
    const int pages = int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/") +
                          bytes.count("/Type /Page "));
    EXPECT_GT(pages, 1);
    // Like the other writers, toPdf throws EFriendlyException when the target folder does not
    // exist.
    EXPECT_THROW(GridPrint::toPdf(TGridOutput::fromView(s.view, false), QString(),
                                  dir.filePath(QStringLiteral("missing/grid.pdf"))),
                 EFriendlyException);
}
