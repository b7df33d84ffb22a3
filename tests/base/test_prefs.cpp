/*
 * Tests the preference store over a fresh temporary config folder and ini file per test: per-user
 * scopes, case-insensitive names, text kept exactly, locale-independent numbers and dates, the ini
 * blank encoding and written defaults, and window placement and fonts stored through the prefs UI
 * helpers. A second instance opened on the same paths shows only what actually reached the files.
 */
#include <gtest/gtest.h>

#include "base/messagenames.h"
#include "base/prefs.h"
#include "shell/ui/prefsui.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <limits>

// Readable failure output for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class PrefsTest : public ::testing::Test {
protected:
    // Every test gets its own prefs object over an empty temporary folder, so no test sees
    // another's values.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<TPrefs>(configDir(), iniPath());
    }
    QString configDir() const { return dir.path() + QStringLiteral("/config"); }
    // The ini file sits in a data subfolder that need not exist yet; writeIni creates it.
    QString iniPath() const { return dir.path() + QStringLiteral("/data/Ambrovex 2005.ini"); }
    // A second instance reads only what reached the files.
    std::unique_ptr<TPrefs> reopen() const { return std::make_unique<TPrefs>(configDir(), iniPath()); }
    QString iniText() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeIni(const QByteArray &text) const
    {
        // The folder is created first because the temporary directory starts empty.
        QDir().mkpath(QFileInfo(iniPath()).absolutePath());
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir dir;
    std::unique_ptr<TPrefs> prefs;
};

} // namespace

TEST_F(PrefsTest, PerUserValuesBelongToTheirScopeAndMachineValuesToAll)
{
    // Before a user is chosen the scope is All Users, so per-user values written now belong to
    // that scope.
    EXPECT_EQ(prefs->userScope(), QStringLiteral("All Users"));
    prefs->WriteString(QStringLiteral("Sec"), QStringLiteral("Name"), true, QStringLiteral("before logon"));
    // With the per-user flag false this value is machine-wide, so every later scope below reads
    // false.
    prefs->WriteBool(QStringLiteral("TLogonFrame"), QStringLiteral("Local"), false, false);

    // Switching to user 17 redirects per-user reads and writes, the hidden-message flag included.
    prefs->setUserScope(QStringLiteral("17"));
    prefs->SetHidden(MessageNames::ConfirmLogoff, true);
    prefs->WriteInteger(QStringLiteral("Sec"), QStringLiteral("Name"), true, 17);
    EXPECT_TRUE(prefs->IsHidden(MessageNames::ConfirmLogoff));
    EXPECT_FALSE(prefs->ReadBool(QStringLiteral("TLogonFrame"), QStringLiteral("Local"), false, true));

    // A reopened instance finds user 17's values only on disk; as user 18 none of them appear and
    // the defaults come back.
    auto other = reopen();
    other->setUserScope(QStringLiteral("18"));
    EXPECT_FALSE(other->IsHidden(MessageNames::ConfirmLogoff));
    EXPECT_EQ(other->ReadInteger(QStringLiteral("Sec"), QStringLiteral("Name"), true, -1), -1);
    EXPECT_FALSE(other->ReadBool(QStringLiteral("TLogonFrame"), QStringLiteral("Local"), false, true));
    // A machine-wide value is not the per-user value of the same name.
    EXPECT_EQ(other->ReadString(QStringLiteral("Sec"), QStringLiteral("Name"), false, QStringLiteral("none")),
              QStringLiteral("none"));

    other->setUserScope(QStringLiteral("17"));
    EXPECT_TRUE(other->IsHidden(MessageNames::ConfirmLogoff));
    EXPECT_EQ(other->ReadInteger(QStringLiteral("Sec"), QStringLiteral("Name"), true, -1), 17);
    other->setUserScope(QStringLiteral("All Users"));
    // Back in All Users, the string written before any scope change is untouched by user 17's
    // integer under the same name.
    EXPECT_EQ(other->ReadString(QStringLiteral("Sec"), QStringLiteral("Name"), true, {}), QStringLiteral("before logon"));
}

TEST_F(PrefsTest, SectionAndValueNamesIgnoreCase)
{
    prefs->setUserScope(QStringLiteral("5"));
    prefs->WriteBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskbar"), true, false);
    // Both section and value name differ in case from the write, yet the stored false is found.
    EXPECT_FALSE(prefs->ReadBool(QStringLiteral("SETTINGS"), QStringLiteral("EditorsOnTaskBar"), true, true));
    // Overwriting under another spelling replaces the one value.
    prefs->WriteBool(QStringLiteral("settings"), QStringLiteral("editorsontaskbar"), true, true);
    auto again = reopen();
    again->setUserScope(QStringLiteral("5"));
    EXPECT_TRUE(again->ReadBool(QStringLiteral("Settings"), QStringLiteral("EditorsOnTaskbar"), true, false));
}

TEST_F(PrefsTest, TextValuesSurviveAsWritten)
{
    // Values a settings format might trim, split on commas, take as a type marker or escape; each
    // must read back character for character, the null string included.
    const QString values[] = {QStringLiteral("  two leading"), QStringLiteral("trailing  "), QStringLiteral(" "),
                              QStringLiteral("a, b, c"), QStringLiteral("@Variant(x)"), QStringLiteral("k=v;\"q\""),
                              QStringLiteral("ümlaut €"), QString(), QStringLiteral("back\\slash")};
    for (int i = 0; i < int(std::size(values)); ++i)
        prefs->WriteString(QStringLiteral("Text"), QStringLiteral("V%1").arg(i), false, values[i]);
    auto again = reopen();
    // An empty value still counts as stored: the null string comes back, not the ? default.
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(again->ReadString(QStringLiteral("Text"), QStringLiteral("V%1").arg(i), false, QStringLiteral("?")),
                  values[i])
            << i;
}

TEST_F(PrefsTest, UnreadableNumbersDatesAndBooleansGiveTheDefault)
{
    // The largest 64-bit value must round-trip through a reopened store.
    const qint64 big = std::numeric_limits<qint64>::max();
    prefs->WriteInt64(QStringLiteral("N"), QStringLiteral("Big"), false, big);
    EXPECT_EQ(reopen()->ReadInt64(QStringLiteral("N"), QStringLiteral("Big"), false, 0), big);
    // Stored as text, so a string reader sees the digits.
    EXPECT_EQ(prefs->ReadString(QStringLiteral("N"), QStringLiteral("Big"), false, {}), QString::number(big));

    // Trailing letters, empty text, one past the 64-bit maximum and a decimal each fail every
    // numeric, date and boolean reader, which then return their defaults.
    const QString bad[] = {QStringLiteral("12abc"), QStringLiteral(""), QStringLiteral("9223372036854775808"),
                           QStringLiteral("1.5")};
    for (const QString &text : bad) {
        prefs->WriteString(QStringLiteral("N"), QStringLiteral("Bad"), false, text);
        EXPECT_EQ(prefs->ReadInt64(QStringLiteral("N"), QStringLiteral("Bad"), false, -7), -7) << text.toStdString();
        EXPECT_EQ(prefs->ReadInteger(QStringLiteral("N"), QStringLiteral("Bad"), false, -8), -8) << text.toStdString();
        EXPECT_EQ(prefs->ReadDate(QStringLiteral("N"), QStringLiteral("Bad"), false, QDate(2000, 1, 1)),
                  QDate(2000, 1, 1));
        // The default true survives, so unparsable text is not read as false.
        EXPECT_TRUE(prefs->ReadBool(QStringLiteral("N"), QStringLiteral("Bad"), false, true));
    }
    // Missing values give the default too.
    EXPECT_EQ(prefs->ReadInt64(QStringLiteral("N"), QStringLiteral("Missing"), false, 42), 42);
}

TEST_F(PrefsTest, DatesUseTheUniversalText)
{
    // Dates are stored as zero-padded day-month-year joined by dashes, whatever the locale.
    prefs->WriteDate(QStringLiteral("Settings"), QStringLiteral("NextAutoUpdate"), false, QDate(2024, 3, 5));
    EXPECT_EQ(prefs->ReadString(QStringLiteral("Settings"), QStringLiteral("NextAutoUpdate"), false, {}),
              QStringLiteral("05-03-2024"));
    EXPECT_EQ(reopen()->ReadDate(QStringLiteral("Settings"), QStringLiteral("NextAutoUpdate"), false, {}),
              QDate(2024, 3, 5));

    struct Case { const char *text; QDate date; };
    // Unpadded parts still parse; an impossible day such as 29-02-2023, a missing or extra part,
    // letters, a sign or slashes give an invalid date.
    const Case cases[] = {{"5-3-2024", QDate(2024, 3, 5)}, {"31-12-1999", QDate(1999, 12, 31)},
                          {"29-02-2023", QDate()},        {"05-03", QDate()},
                          {"05-03-2024-1", QDate()},      {"aa-03-2024", QDate()},
                          {"-5-03-2024", QDate()},        {"05/03/2024", QDate()}};
    for (const Case &c : cases)
        EXPECT_EQ(TPrefs::textToDate(QString::fromLatin1(c.text)), c.date) << c.text;
}

TEST_F(PrefsTest, FloatsAreWrittenWithADotAndReadOnAnyLocale)
{
    struct Case { double value; const char *text; };
    // Fifteen significant digits with trailing zeros and a dot: 1234.5 has four integer digits and
    // so eleven decimals, -0.0025 needs seventeen decimals, and 1e20 is printed whole without an
    // exponent.
    const Case cases[] = {{1234.5, "1234.50000000000"},
                          {0.0, "0.00000000000000"},
                          {0.1, "0.100000000000000"},
                          {-0.0025, "-0.00250000000000000"},
                          {17.5, "17.5000000000000"},
                          {1e20, "100000000000000000000"}};
    for (const Case &c : cases)
        EXPECT_EQ(TPrefs::floatToText(c.value), QString::fromLatin1(c.text)) << c.value;

    const QLocale saved;
    // A German default locale uses a decimal comma, yet the written text still has a dot and reads
    // back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    prefs->WriteFloat(QStringLiteral("F"), QStringLiteral("Tax"), true, 17.5);
    EXPECT_EQ(prefs->ReadString(QStringLiteral("F"), QStringLiteral("Tax"), true, {}), QStringLiteral("17.5000000000000"));
    EXPECT_DOUBLE_EQ(reopen()->ReadFloat(QStringLiteral("F"), QStringLiteral("Tax"), true, 0), 17.5);
    // A value typed by hand with the German separator still reads.
    prefs->WriteString(QStringLiteral("F"), QStringLiteral("Hand"), true, QStringLiteral("2,25"));
    EXPECT_DOUBLE_EQ(prefs->ReadFloat(QStringLiteral("F"), QStringLiteral("Hand"), true, 0), 2.25);
    // Text mixing a grouping dot with a decimal comma is refused, so the default comes back.
    prefs->WriteString(QStringLiteral("F"), QStringLiteral("Bad"), true, QStringLiteral("1.234,5"));
    EXPECT_DOUBLE_EQ(prefs->ReadFloat(QStringLiteral("F"), QStringLiteral("Bad"), true, -1), -1);
    // The saved locale is put back so later tests format numbers as before.
    QLocale::setDefault(saved);

    // Fifteen significant digits survive.
    prefs->WriteFloat(QStringLiteral("F"), QStringLiteral("Pi"), true, 3.14159265358979);
    EXPECT_NEAR(prefs->ReadFloat(QStringLiteral("F"), QStringLiteral("Pi"), true, 0), 3.14159265358979, 1e-14);
}

TEST_F(PrefsTest, IniValuesKeepOuterBlanksAsBars)
{
    struct Case { const char *value; const char *stored; };
    // Each leading and trailing space becomes one bar, so blank-only text is all bars; bars inside
    // the text and empty text are left as they are.
    const Case cases[] = {{"  two", "||two"}, {"end ", "end|"}, {"   ", "|||"}, {" a b ", "|a b|"}, {"", ""},
                          {"plain", "plain"}, {"in|side", "in|side"}};
    for (const Case &c : cases) {
        EXPECT_EQ(TPrefs::encodeIniValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.stored)) << c.value;
        EXPECT_EQ(TPrefs::decodeIniValue(QString::fromUtf8(c.stored)), QString::fromUtf8(c.value)) << c.value;
    }

    prefs->WriteIniString(QStringLiteral("SMS"), QStringLiteral("Sender"), QStringLiteral("  Clinic "));
    // In the file the key keeps the spelling written and the value carries its bars.
    EXPECT_TRUE(iniText().contains(QStringLiteral("[SMS]\nSender=||Clinic|\n"))) << iniText().toStdString();
    // Section and key are matched ignoring case, and decoding restores both outer spaces.
    EXPECT_EQ(reopen()->ReadIniString(QStringLiteral("sms"), QStringLiteral("SENDER"), {}), QStringLiteral("  Clinic "));
}

TEST_F(PrefsTest, IniDefaultIsWrittenWhenMissingAndHandEditsSurvive)
{
    // A hand-written file with a comment, a lower-case section and spaces around key and value.
    writeIni("; edited by hand\n[sms]\nsender = Front Desk \nOther=1\n\n[Misc]\nX=y\n");
    // Spaces around a hand-typed value are trimmed; only bars carry outer blanks.
    EXPECT_EQ(prefs->ReadIniString(QStringLiteral("SMS"), QStringLiteral("Sender"), QStringLiteral("none")),
              QStringLiteral("Front Desk"));

    // A missing key returns the default and also writes it to the file, encoded as |gw.
    EXPECT_EQ(prefs->ReadIniString(QStringLiteral("SMS"), QStringLiteral("Gateway"), QStringLiteral(" gw")),
              QStringLiteral(" gw"));
    // The fourth argument prefixes the section name, so this default lands in a new
    // [Clinic2_Support] section.
    EXPECT_EQ(prefs->ReadIniString(QStringLiteral("Support"), QStringLiteral("Email"), QStringLiteral("a@b.example"),
                                   QStringLiteral("Clinic2")),
              QStringLiteral("a@b.example"));
    const QString text = iniText();
    // The new key is appended to the end of the existing section, leaving the comment, the hand
    // spacing and the other sections as they were.
    EXPECT_TRUE(text.startsWith(QStringLiteral("; edited by hand\n[sms]\nsender = Front Desk \nOther=1\nGateway=|gw\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Misc]\nX=y\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Clinic2_Support]\nEmail=a@b.example\n"))) << text.toStdString();

    // Later reads find what the first read wrote, not the new default.
    EXPECT_EQ(reopen()->ReadIniString(QStringLiteral("SMS"), QStringLiteral("Gateway"), QStringLiteral("other")),
              QStringLiteral(" gw"));
    // A key already present under another case is overwritten in place rather than added, so ther=
    // occurs once.
    prefs->WriteIniString(QStringLiteral("SMS"), QStringLiteral("OTHER"), QStringLiteral("2"));
    EXPECT_EQ(prefs->ReadIniString(QStringLiteral("sms"), QStringLiteral("other"), {}), QStringLiteral("2"));
    EXPECT_EQ(iniText().count(QStringLiteral("ther=")), 1);
}

TEST_F(PrefsTest, FontKeepsItsSevenValues)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(13);
    font.setBold(true);
    font.setStrikeOut(true);
    // WriteFont stores the colour and each font property as separate values named by suffixes
    // after the base name.
    WriteFont(*prefs, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false, font, QColor(0x12, 0x34, 0x56));
    for (const char *suffix : {"_Color", "_Height", "_Name", "_Size", "_StyleBold", "_StyleItalic", "_StyleUnderline",
                               "_StyleStrikeout"})
        EXPECT_TRUE(prefs->ValueExists(QStringLiteral("Settings"), QStringLiteral("ClinicalFont") + QLatin1String(suffix),
                                       false))
            << suffix;

    auto again = reopen();
    QColor color(Qt::red);
    // The stored colour is returned through the pointer, replacing the red set beforehand.
    const QFont read = ReadFont(*again, QStringLiteral("Settings"), QStringLiteral("ClinicalFont"), false, QFont(), &color);
    EXPECT_EQ(read.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(read.pointSize(), 13);
    EXPECT_TRUE(read.bold());
    EXPECT_FALSE(read.italic());
    EXPECT_FALSE(read.underline());
    EXPECT_TRUE(read.strikeOut());
    EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));

    // Nothing stored: the default font and colour come back.
    QColor keep(Qt::blue);
    const QFont def(QStringLiteral("Sans"), 9);
    // With nothing stored the given default font returns and the colour is left untouched.
    EXPECT_EQ(ReadFont(*again, QStringLiteral("Settings"), QStringLiteral("Nothing"), false, def, &keep), def);
    EXPECT_EQ(keep, QColor(Qt::blue));
}

// Q_OBJECT gives this subclass its own meta-object, so its class name, not QDialog, names the
// placement section.
class TPlacementProbe : public QDialog {
    Q_OBJECT
};

TEST_F(PrefsTest, PlacementRestoresOrCentresOffScreenWindows)
{
    // The whole virtual desktop, used below to build positions just outside it.
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    TPlacementProbe window;
    window.resize(300, 200);
    EXPECT_EQ(placementSection(&window), QStringLiteral("TPlacementProbe"));
    // Nothing is stored yet, so restore reports false.
    EXPECT_FALSE(RestorePlacement(*prefs, &window, true));

    window.move(40, 50);
    window.resize(320, 210);
    SavePlacement(*prefs, &window, true);
    // State 0 marks a normal window.
    EXPECT_EQ(prefs->ReadInteger(QStringLiteral("TPlacementProbe"), QStringLiteral("State"), true, -1), 0);

    TPlacementProbe restored;
    restored.resize(100, 100);
    EXPECT_TRUE(RestorePlacement(*prefs, &restored, true));
    EXPECT_EQ(restored.pos(), QPoint(40, 50));
    EXPECT_EQ(restored.size(), QSize(320, 210));

    // Beyond the right edge, beyond the bottom, or left of the desktop: centred instead.
    const QPoint offPlaces[] = {QPoint(screen.right() - 5, 50), QPoint(40, screen.bottom() - 5),
                                QPoint(screen.left() - 30, 50)};
    // Each stored point leaves too little of the window on the desktop, so restore centres it on
    // its screen's available area instead of using the point.
    for (const QPoint &p : offPlaces) {
        prefs->WriteInteger(QStringLiteral("TPlacementProbe"), QStringLiteral("Left"), true, p.x());
        prefs->WriteInteger(QStringLiteral("TPlacementProbe"), QStringLiteral("Top"), true, p.y());
        TPlacementProbe lost;
        EXPECT_TRUE(RestorePlacement(*prefs, &lost, true));
        EXPECT_NE(lost.pos(), p);
        const QRect area = lost.screen()->availableGeometry();
        // Only the horizontal centre is compared, within two pixels.
        EXPECT_NEAR(lost.frameGeometry().center().x(), area.center().x(), 2);
    }

    // A fixed-size window keeps its own size.
    TPlacementProbe fixed;
    // The size stored earlier is ignored for a fixed-size window; only the position is applied.
    fixed.setFixedSize(150, 90);
    prefs->WriteInteger(QStringLiteral("TPlacementProbe"), QStringLiteral("Left"), true, 10);
    prefs->WriteInteger(QStringLiteral("TPlacementProbe"), QStringLiteral("Top"), true, 10);
    EXPECT_TRUE(RestorePlacement(*prefs, &fixed, true));
    EXPECT_EQ(fixed.size(), QSize(150, 90));
    EXPECT_EQ(fixed.pos(), QPoint(10, 10));
}

TEST_F(PrefsTest, MaximisedWindowKeepsItsNormalPlaceAndMinimisedStoresNothing)
{
    QWidget window;
    window.move(60, 70);
    window.resize(400, 300);
    // A normal save first, so the normal left and top are on record before maximising.
    SavePlacement(*prefs, &window, false, QStringLiteral("W"));

    window.setWindowState(Qt::WindowMaximized);
    SavePlacement(*prefs, &window, false, QStringLiteral("W"));
    // State 2 marks maximised, while Left still holds the normal position of 60.
    EXPECT_EQ(prefs->ReadInteger(QStringLiteral("W"), QStringLiteral("State"), false, -1), 2);
    EXPECT_EQ(prefs->ReadInteger(QStringLiteral("W"), QStringLiteral("Left"), false, -1), 60);

    window.setWindowState(Qt::WindowMinimized);
    SavePlacement(*prefs, &window, false, QStringLiteral("W"));
    // Saving while minimised writes nothing, so the maximised state from before remains.
    EXPECT_EQ(prefs->ReadInteger(QStringLiteral("W"), QStringLiteral("State"), false, -1), 2);

    QWidget restored;
    EXPECT_TRUE(RestorePlacement(*prefs, &restored, false, QStringLiteral("W")));
    EXPECT_TRUE(restored.windowState() & Qt::WindowMaximized);
}

#include "test_prefs.moc"
