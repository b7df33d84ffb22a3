/*
 * Tests the balloon hint window, its placement and the markup it renders, in four parts.
 * PlaceBalloon is checked on a fixed screen. The markup parser is checked for tags, colours and
 * plain-text forms, and for its refusal to load pictures from outside a given folder or hand links
 * to the desktop. CheckInputs is checked pointing balloons at the first failing input of a dialog.
 * TVmAgent is checked playing an ini-style message file page by page. TBalloon::current is one
 * shared balloon, so the fixture hides it after each test.
 */
#include <gtest/gtest.h>

#include "shell/ui/balloonhint.h"
#include "shell/ui/markup.h"
#include "shell/ui/messages.h"
#include "shell/ui/vmagent.h"

#include <QApplication>
#include <QScreen>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The corner a stem's tip touches, in screen coordinates.
QPoint stemTip(const BalloonPlacement &p)
{
    const QRect w = p.window;
    // Positions 0 and 1 put the tip on the bottom edge, so the balloon sits above the anchor; 2
    // and 3 put it 2 pixels below the top edge. In 0 and 2 the tip is 20 pixels in from the right,
    // and in 1 and 3 it is 20 pixels in from the left.
    switch (p.position) {
    case 0: return w.topLeft() + QPoint(w.width() - 20, w.height());
    case 1: return w.topLeft() + QPoint(20, w.height());
    case 2: return w.topLeft() + QPoint(w.width() - 20, 2);
    default: return w.topLeft() + QPoint(20, 2);
    }
}

// Records every URL the desktop would have been asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The slot name must match the "open" string given to setUrlHandler.
    void open(const QUrl &url) { opened << url; }
};

// A dialog with three inputs, as a real one would check them.
struct ThreeInputs {
    QDialog dialog;
    QLineEdit *name = new QLineEdit(&dialog);
    QLineEdit *phone = new QLineEdit(&dialog);
    QLineEdit *email = new QLineEdit(&dialog);
    ThreeInputs()
    {
        name->setObjectName(QStringLiteral("edName"));
        phone->setObjectName(QStringLiteral("edPhone"));
        email->setObjectName(QStringLiteral("edEmail"));
        auto *layout = new QVBoxLayout(&dialog);
        for (QLineEdit *e : {name, phone, email})
            layout->addWidget(e);
        // A fixed place on screen leaves the balloon room and makes its corner predictable.
        dialog.setGeometry(600, 300, 300, 150);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    bool check()
    {
        // Each entry gives a control, whether it passes, a message and a title. The tests expect
        // false and a balloon on the first failing entry in this order.
        return CheckInputs({{name, !name->text().isEmpty(), QStringLiteral("Please enter a name."),
                             QStringLiteral("Name Required")},
                            {phone, !phone->text().isEmpty(), QStringLiteral("Please enter a telephone number."),
                             QStringLiteral("Telephone Required")},
                            {email, email->text().contains(QLatin1Char('@')), QStringLiteral("Please enter an e-mail."),
                             QStringLiteral("E-mail Required")}});
    }
};

class BalloonTest : public ::testing::Test {
protected:
    // The balloon is shared across tests, so one left open would leak into the next.
    void TearDown() override { TBalloon::HideCurrent(); }
};

} // namespace

TEST(BalloonPlacement, TheRequestedCornerWhenItFitsElseTheNextElseTheRoomiest)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize panel(200, 60);
    // For example, anchor (10,10) asking for 1 (above, stem on the left) has no room above, so 3
    // (below) is chosen.
    struct Case {
        QPoint anchor;
        int requested;
        int expected;
    } cases[] = {
        {{10, 10}, 1, 3},    // near the top-left corner: below and to the right
        {{10, 10}, 0, 3},
        {{900, 400}, 0, 0},  // room everywhere: as asked
        {{300, 400}, 1, 1},
        {{1000, 750}, 3, 0}, // bottom-right: only above and to the left fits
        {{1000, 10}, 1, 2},  // top-right: below and to the left
        {{1024, 30}, 1, 2},  // a control at the very edge: kept on the screen
    };
    for (const Case &c : cases) {
        const BalloonPlacement p = PlaceBalloon(screen, QRect(c.anchor, QSize(0, 0)), panel, c.requested);
        EXPECT_EQ(p.position, c.expected) << c.anchor.x() << "," << c.anchor.y() << " asked " << c.requested;
        // These checks hold for every case, whichever corner was chosen.
        EXPECT_TRUE(screen.contains(p.window)) << "nothing off the screen";
        EXPECT_LE((stemTip(p) - c.anchor).manhattanLength(), 20) << "the stem points at the anchor";
        // Only anchors at least 40 pixels from every edge must be hit exactly. Near an edge, as at
        // (1024,30), the window is kept on screen and the tip may miss by up to 20.
        if (screen.adjusted(40, 40, -40, -40).contains(c.anchor)) {
            EXPECT_EQ(stemTip(p), c.anchor);
        }
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(p.window.size())).contains(p.outline.boundingRect()))
            << "the shape lies inside the window";
        // The window is at least one pixel wider than the panel it holds.
        EXPECT_GE(p.window.width(), panel.width() + 1);
    }
    // Nothing fits: the corner with the most room (here above and to the left).
    EXPECT_EQ(PlaceBalloon(screen, QRect(700, 600, 0, 0), QSize(2000, 2000), 3).position, 0);
    // Without a stem the balloon hangs below the point, its right edge 20 pixels past it.
    const BalloonPlacement free = PlaceBalloon(screen, QRect(500, 100, 0, 0), panel, 4);
    EXPECT_EQ(free.position, 4);
    // With position 4 the top is 2 pixels above the point (y 98), and the right edge lies at x
    // 520.
    EXPECT_EQ(free.window.topLeft(), QPoint(500 + 20 - free.window.width(), 98));
}

TEST(Markup, TagsColoursIndentsPicturesAndLinks)
{
    // The stray "<" in "a < b" stays text, and "&amp;" is decoded. The kinds list shows "\r" and
    // "<br>" both giving kind 4, <IND> kind 2, <HR> kind 3 and a picture kind 1.
    const auto items = ParseMarkup(QStringLiteral("Code<IND x=\"35\"><b>A&amp;B</b>\r<font color=\"clMoneyGreen\">green"
                                                  "</font> <a href=\"patient=12\">Ann</a><HR><IMG src=\"idx:17\">x<br>"
                                                  "a < b"));
    QStringList kinds;
    for (const MarkupItem &i : items)
        kinds << QString::number(int(i.kind)) + (i.kind == MarkupItem::Kind::Text ? QLatin1Char(':') + i.text : QString());
    EXPECT_EQ(kinds, QStringList({"0:Code", "2", "0:A&B", "4", "0:green", "0: ", "0:Ann", "3", "1", "0:x", "4", "0:a < b"}));
    EXPECT_EQ(items[1].indent, 35);
    EXPECT_TRUE(items[2].bold);
    // The bold flag ends with </b>, so the space after "green" is not bold.
    EXPECT_FALSE(items[5].bold);
    EXPECT_EQ(items[4].colour, QColor(0xC0, 0xDC, 0xC0));
    EXPECT_FALSE(items[5].colour.isValid()) << "the colour ends with its tag";
    EXPECT_EQ(items[6].link, QStringLiteral("patient=12"));
    EXPECT_EQ(items[8].image, 17);
    // A "$" hex value and a "cl" colour name in any case are accepted. An unknown word gives an
    // invalid colour.
    EXPECT_EQ(MarkupColour(QStringLiteral("$000000FF")), QColor(Qt::red));
    EXPECT_EQ(MarkupColour(QStringLiteral("clgray")), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(MarkupColour(QStringLiteral("javascript")).isValid());
    // In plain text an indent becomes a space, "\r" becomes a newline, and tags are dropped.
    EXPECT_EQ(MarkupPlainText(QStringLiteral("From<IND x=35><b>Bob</b>\rSent")), QStringLiteral("From Bob\nSent"));
    // MarkupSafe turns the angle brackets of tags into square brackets.
    EXPECT_EQ(MarkupSafe(QStringLiteral("<b>x</b>")), QStringLiteral("[b]x[/b]"));
}

TEST(Markup, LoadsNothingFromDiskOrNetworkAndOpensNoLink)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("inside.png")));
    QDir(dir.path()).mkdir(QStringLiteral("help"));
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("help/pic.png")));
    const QString help = dir.filePath(QStringLiteral("help"));
    // An absolute path, a file URL, an http URL, a relative path climbing out of the folder, and
    // an absolute path to a real picture outside it.
    const QString hostile = QStringLiteral("<img src=\"/etc/passwd\"><img src=\"file:///etc/passwd\">"
                                           "<img src=\"http://example.invalid/x.png\"><img src=\"../inside.png\">"
                                           "<img src=\"") + dir.filePath(QStringLiteral("inside.png")) + QStringLiteral("\">");
    // None of them may become a picture, either with no folder or with the help folder.
    for (const QString &folder : {QString(), help}) {
        for (const MarkupItem &i : ParseMarkup(hostile, folder))
            EXPECT_NE(i.kind, MarkupItem::Kind::Image) << "nothing outside the picture folder: " << i.imageFile.toStdString();
    }
    const auto own = ParseMarkup(QStringLiteral("<img src=\"pic.png\">"), help);
    ASSERT_EQ(own.size(), 1);
    // A plain name inside the folder is resolved to its canonical path.
    EXPECT_EQ(own[0].imageFile, QFileInfo(help + QStringLiteral("/pic.png")).canonicalFilePath());
    EXPECT_TRUE(ParseMarkup(QStringLiteral("<img src=\"pic.png\">")).isEmpty()) << "no folder, no pictures";

    UrlRecorder recorder;
    // Routes each scheme to the recorder, so any attempt to open these URLs through
    // QDesktopServices is recorded instead of performed.
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    TMarkupLabel label;
    label.setMarkup(QStringLiteral("<a href=\"file:///etc/passwd\">one</a> and <a href=\"http://example.invalid\">two</a>"));
    label.resize(label.sizeHint());
    label.show();
    QSignalSpy clicked(&label, &TMarkupLabel::linkClicked);
    // Scans across the label every 3 pixels and clicks wherever linkAt reports a link. A link may
    // be clicked more than once, hence at least two signals.
    for (int x = 1; x < label.width(); x += 3) {
        if (label.linkAt(QPoint(x, label.height() / 2)).isEmpty())
            continue;
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(x, label.height() / 2));
    }
    ASSERT_GE(clicked.size(), 2);
    EXPECT_EQ(clicked.first().first().toString(), QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(clicked.last().first().toString(), QStringLiteral("http://example.invalid"));
    EXPECT_TRUE(recorder.opened.isEmpty()) << "links go to the program's handler only";
    // Removes the handlers so later tests get the normal desktop behaviour.
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(BalloonTest, ADialogWithThreeBadInputsPointsAtTheFirstAndStaysOpen)
{
    ThreeInputs form;
    // All three inputs are empty, so the check fails on the name first, moves focus there and
    // leaves the dialog open.
    EXPECT_FALSE(form.check());
    TBalloon *balloon = TBalloon::current();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->control(), form.name);
    EXPECT_EQ(balloon->title(), QStringLiteral("Name Required"));
    EXPECT_EQ(balloon->icon(), TBalloon::Icon::Warning);
    EXPECT_FALSE(balloon->navigation());
    EXPECT_TRUE(form.dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.name);
    // The stem points at the control's edge nearer the screen's middle.
    const QPoint left = form.name->mapToGlobal(QPoint(0, form.name->height() / 2));
    // Position 1 when the control's left edge is left of the screen's centre, else 0.
    EXPECT_EQ(balloon->position(), left.x() < QGuiApplication::primaryScreen()->geometry().center().x() ? 1 : 0);

    // It follows the control when the window moves.
    const QPoint before = balloon->pos();
    form.dialog.move(form.dialog.pos() + QPoint(-120, 40));
    QCoreApplication::processEvents();
    // The balloon moves by the same offset as the dialog once events are processed.
    EXPECT_EQ(balloon->pos(), before + QPoint(-120, 40));

    // Putting the input right closes it; the next check points at the next input.
    QTest::keyClicks(form.name, QStringLiteral("Ann"));
    EXPECT_EQ(TBalloon::current(), nullptr);
    EXPECT_FALSE(form.check());
    ASSERT_TRUE(TBalloon::current());
    EXPECT_EQ(TBalloon::current()->control(), form.phone);
    // A click on it closes it; so does closing its window.
    QTest::mouseClick(TBalloon::current(), Qt::LeftButton, {}, QPoint(8, TBalloon::current()->height() / 2));
    EXPECT_EQ(TBalloon::current(), nullptr);
    form.phone->setText(QStringLiteral("555"));
    EXPECT_FALSE(form.check());
    EXPECT_EQ(TBalloon::current()->control(), form.email);
    // Closing the dialog closes the balloon on its input.
    form.dialog.close();
    EXPECT_EQ(TBalloon::current(), nullptr);
}

TEST_F(BalloonTest, AMessageFilePlaysPageByPage)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("pic.png")));
    const QString file = dir.filePath(QStringLiteral("Tour.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sections are pages titled by their names. Control is matched regardless of case
        // ("EDNAME" finds edName), and the lower-case "msg=" key is still read. The second page
        // names a form that does not exist.
        f.write("[The Name]\r\nFormName=QDialog\r\nControl=EDNAME\r\nmsg=\r\nType the <b>name</b> here.\r\n\r\n"
                "[Somewhere Else]\r\nFormName=TNoSuchForm\r\nControl=edNothing\r\nMsg=\r\nNo control here.\r\n"
                "[Pictures]\r\nMsg=\r\n<img src=\"srcfolder\\pic.png\"> and <a href=\"Next.ini\">more</a>\r\n"
                "<a href=\"../../etc/x.ini\">out</a>\r\n\r\n");
    }
    {
        QFile f(dir.filePath(QStringLiteral("Next.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Second Tour]\nMsg=\nHello again.\n");
    }
    // Uses "\n" line endings. Text lines after Msg= are joined with "\r" up to the next section,
    // and trailing empty lines are dropped.
    const auto parsed = ParseMessageFile(QString::fromLatin1("[A]\nMsg=\nline 1\nline 2\n\n\n[B]\nControl=x\n"),
                                         QStringLiteral("/f"));
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].text, QStringLiteral("line 1\rline 2")) << "trailing empty lines dropped";
    EXPECT_EQ(parsed[1].control, QStringLiteral("x"));

    ThreeInputs form;
    QList<ShownMessage> boxes;
    ScopedMessageAnswerer answerer([&](const ShownMessage &m) {
        boxes << m;
        return MessageAnswer(mrOk);
    });
    TVmAgent &agent = VmAgent();
    agent.PlayMessageFile(file);
    ASSERT_EQ(agent.pageCount(), 3);
    TBalloon *balloon = TBalloon::current();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->title(), QStringLiteral("The Name"));
    EXPECT_EQ(balloon->control(), form.name);
    EXPECT_EQ(balloon->icon(), TBalloon::Icon::Information);
    EXPECT_TRUE(balloon->navigation());
    EXPECT_FALSE(balloon->previousButton()->isEnabled());
    EXPECT_TRUE(balloon->nextButton()->isEnabled());
    // With navigation a click on the balloon does nothing.
    QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(8, balloon->height() / 2));
    ASSERT_EQ(TBalloon::current(), balloon);

    balloon->nextButton()->click();
    balloon = TBalloon::current();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->title(), QStringLiteral("Somewhere Else"));
    EXPECT_EQ(balloon->control(), nullptr) << "a page without its control still shows";
    balloon->nextButton()->click();
    balloon = TBalloon::current();
    EXPECT_EQ(agent.currentPage(), 2);
    EXPECT_FALSE(balloon->nextButton()->isEnabled());
    EXPECT_TRUE(balloon->previousButton()->isEnabled());
    int pictures = 0;
    // The test expects the shown page's markup to yield one picture inside the message file's
    // folder.
    for (const MarkupItem &i : ParseMarkup(balloon->textArea()->markup(), dir.path()))
        pictures += i.kind == MarkupItem::Kind::Image ? 1 : 0;
    EXPECT_EQ(pictures, 1) << "the picture beside the file";

    // A hint while the tour plays is a message box; the tour stays.
    BalloonHint(form.email, QStringLiteral("Please enter an e-mail."), QStringLiteral("E-mail Required"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("E-mail Required"));
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Pictures"));

    // Links play only files beside the one playing.
    emit balloon->linkClicked(QStringLiteral("../../etc/x.ini"));
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Pictures"));
    emit balloon->linkClicked(QStringLiteral("Next.ini"));
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Second Tour"));

    // Closing the balloon ends playback and empties the pages.
    TBalloon::current()->closeButton()->click();
    EXPECT_EQ(TBalloon::current(), nullptr);
    EXPECT_EQ(agent.pageCount(), 0);

    // A missing file says so in the balloon.
    agent.PlayMessageFile(dir.filePath(QStringLiteral("Missing.ini")));
    ASSERT_TRUE(TBalloon::current());
    EXPECT_EQ(TBalloon::current()->title(), QStringLiteral("Error"));
    EXPECT_EQ(TBalloon::current()->text(), QStringLiteral("Unable to load message file : \r") + dir.filePath(QStringLiteral("Missing.ini")));
    EXPECT_EQ(TBalloon::current()->icon(), TBalloon::Icon::Error);
}

#include "test_balloon.moc"
