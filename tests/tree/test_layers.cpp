/*
 * Checks the source tree's layering by reading every .cpp and .h under the source root and sorting
 * its includes: quoted paths with a slash are project includes, everything else system includes.
 * layerOf maps a path to its layer and rankOf to a position in the order, with core layers first,
 * then ui layers from 100, then app at 1000. The tests check that each file sits in a known layer,
 * that no include reaches a higher rank or forms a two-way pair, that non-ui files use no
 * widget-side Qt modules or ui headers, and that CMake lists each .cpp in the right library.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

// The layers of the source tree, as HACKING.md describes them. A folder may include
// its own files and those of folders earlier in this order, never a later one; the
// ui/ folder of a subsystem is a layer of its own above every folder without widgets.
namespace {

// The index is the rank: platform at 0 is lowest, so any folder may include it, and maintenance at
// 15 may include every core layer.
const QStringList kCoreLayers = {
    QStringLiteral("platform"), QStringLiteral("base"),     QStringLiteral("data"),     QStringLiteral("records"),
    QStringLiteral("session"),  QStringLiteral("shell"),    QStringLiteral("lists"),    QStringLiteral("patients"),
    QStringLiteral("clinical"), QStringLiteral("forms"),    QStringLiteral("diary"),    QStringLiteral("messages"),
    QStringLiteral("billing"),  QStringLiteral("reports"),  QStringLiteral("documents"), QStringLiteral("maintenance"),
};
// Ranked 100 plus their index, so shell/ui is 100 and maintenance/ui 111, all above every core
// layer; their order here also orders them among themselves.
const QStringList kUiLayers = {
    QStringLiteral("shell/ui"),    QStringLiteral("session/ui"),  QStringLiteral("lists/ui"),
    QStringLiteral("patients/ui"), QStringLiteral("clinical/ui"), QStringLiteral("forms/ui"),
    QStringLiteral("diary/ui"),    QStringLiteral("messages/ui"), QStringLiteral("billing/ui"),
    QStringLiteral("reports/ui"),  QStringLiteral("documents/ui"), QStringLiteral("maintenance/ui"),
};
const QString kApp = QStringLiteral("app");

// Includes that break the order on purpose, with the reason. Keep it short.
struct Allowed {
    const char *file;
    const char *include;
    const char *reason;
};
// The all-null entry keeps the array non-empty; allowed skips it because its file is null.
const Allowed kAllowed[] = {
    // (none)
    {nullptr, nullptr, nullptr},
};

// Folders that hold no program sources.
const QStringList kNotSourceFolders = {QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("resources"),
                                       QStringLiteral("scripts"), QStringLiteral("build")};

// The macro must expand to a string literal naming the tree to check.
QString sourceRoot()
{
    return QDir::cleanPath(QStringLiteral(AMBROVEX_SOURCE_DIR));
}

// Worked: "data" gives 2, "lists/ui" gives 102, "app" 1000, and an unknown "tools" gives -1, which
// the tests treat as outside every layer.
int rankOf(const QString &layer)
{
    if (layer == kApp)
        return 1000;
    if (kUiLayers.contains(layer))
        return 100 + int(kUiLayers.indexOf(layer));
    return int(kCoreLayers.indexOf(layer)); // -1: not a layer
}

bool isUi(const QString &layer)
{
    return layer.endsWith(QLatin1String("/ui")) || layer == kApp;
}

// "lists/ui/gridview.h" -> "lists/ui"; "data/dmdb.h" -> "data".
QString layerOf(const QString &path)
{
    // A ui layer needs at least three parts, so a file named "data/ui" stays in the data layer; a
    // path with no slash yields the whole name.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() >= 3 && parts.at(1) == QLatin1String("ui"))
        return parts.at(0) + QStringLiteral("/ui");
    return parts.value(0);
}

struct Source {
    QString path; // relative to the source root
    QStringList projectIncludes;
    QStringList systemIncludes;
};

QList<Source> readSources()
{
    // Group 1 is the opening delimiter, group 2 the name; leading spaces and spaces after # are
    // allowed.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re"));
    QList<Source> sources;
    const QString root = sourceRoot();
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        const QString top = rel.section(QLatin1Char('/'), 0, 0);
        // Skips files at the root itself, hidden folders, the non-source folders and any top
        // folder whose name begins with build, e.g. build-debug.
        if (!rel.contains(QLatin1Char('/')) || top.startsWith(QLatin1Char('.')) || kNotSourceFolders.contains(top)
            || top.startsWith(QLatin1String("build")))
            continue;
        Source s;
        s.path = rel;
        QFile f(it.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const auto m = include.match(QString::fromUtf8(line));
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(2);
            // Only quoted names with a slash, such as "data/dmdb.h", are project includes; a
            // quoted name without one and any angle include go to systemIncludes.
            if (m.captured(1) == QLatin1String("\"") && name.contains(QLatin1Char('/')))
                s.projectIncludes << name;
            else
                s.systemIncludes << name;
        }
        sources << s;
    }
    return sources;
}

// The Qt module a <QClass> or <QtModule/...> header belongs to, from the installed headers.
QString qtModuleOf(const QString &header)
{
    // Both statics persist for the whole run, so each header's module is looked up on disk once
    // and then served from known, including an empty result.
    static const QString qtHeaders = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    static QHash<QString, QString> known;
    // A path-form header such as QtGui/QImage names its module directly; a header not starting
    // with Q, like vector, has none.
    if (header.startsWith(QLatin1String("Qt")) && header.contains(QLatin1Char('/')))
        return header.section(QLatin1Char('/'), 0, 0);
    if (!header.startsWith(QLatin1Char('Q')))
        return {};
    const auto it = known.constFind(header);
    if (it != known.constEnd())
        return *it;
    QString module;
    // The first folder that holds the header wins, in this order, so a name found under several
    // modules is credited to the earliest.
    for (const char *m : {"QtWidgets", "QtGui", "QtPrintSupport", "QtCore", "QtNetwork", "QtTest", "QtMultimedia"})
        if (QFileInfo::exists(qtHeaders + QLatin1Char('/') + QLatin1String(m) + QLatin1Char('/') + header)) {
            module = QLatin1String(m);
            break;
        }
    known.insert(header, module);
    return module;
}

bool allowed(const QString &file, const QString &include)
{
    for (const Allowed &a : kAllowed)
        if (a.file && file == QLatin1String(a.file) && include == QLatin1String(a.include))
            return true;
    return false;
}

// The sources a folder's CMakeLists.txt gives to one library.
QStringList listedSources(const QString &folder, const QString &library)
{
    QFile f(sourceRoot() + QLatin1Char('/') + folder + QStringLiteral("/CMakeLists.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList out;
    // Matches each target_sources(<library> PRIVATE ...) block up to the first closing
    // parenthesis; the library name is inserted into the pattern as it stands.
    const QRegularExpression block(QStringLiteral(R"(target_sources\(\s*)") + library
                                   + QStringLiteral(R"(\s+PRIVATE([^)]*)\))"));
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        for (const QString &word : m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (!word.startsWith(QLatin1Char('#')))
                out << folder + QLatin1Char('/') + word;
    }
    return out;
}

} // namespace

TEST(Layers, EveryFolderIsALayer)
{
    QStringList unknown;
    for (const Source &s : readSources())
        if (rankOf(layerOf(s.path)) < 0)
            unknown << s.path;
    unknown.removeDuplicates();
    EXPECT_TRUE(unknown.isEmpty()) << "files outside the documented layers (add the folder to HACKING.md and here): "
                                   << unknown.join(QStringLiteral(", ")).toStdString();
}

TEST(Layers, NoFolderIncludesALaterOne)
{
    QStringList wrong;
    for (const Source &s : readSources()) {
        const QString from = layerOf(s.path);
        for (const QString &inc : s.projectIncludes) {
            const QString to = layerOf(inc);
            if (rankOf(to) < 0 || to == from)
                continue;
            // E.g. records (3) including session/ui (101) is reported, while session/ui including
            // records is not.
            if (rankOf(to) > rankOf(from) && !allowed(s.path, inc))
                wrong << s.path + QStringLiteral(" -> ") + inc;
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << "includes against the layer order:\n  "
                                 << wrong.join(QStringLiteral("\n  ")).toStdString();
}

TEST(Layers, NoTwoFoldersIncludeEachOther)
{
    // Edges are keyed as from>to between distinct layers; checking only from < to reports each
    // mutual pair once.
    QSet<QString> edges;
    for (const Source &s : readSources())
        for (const QString &inc : s.projectIncludes)
            if (layerOf(inc) != layerOf(s.path))
                edges.insert(layerOf(s.path) + QLatin1Char('>') + layerOf(inc));
    QStringList both;
    for (const QString &e : edges) {
        const QString from = e.section(QLatin1Char('>'), 0, 0);
        const QString to = e.section(QLatin1Char('>'), 1, 1);
        if (from < to && edges.contains(to + QLatin1Char('>') + from))
            both << from + QStringLiteral(" <-> ") + to;
    }
    EXPECT_TRUE(both.isEmpty()) << both.join(QStringLiteral(", ")).toStdString();
}

TEST(Layers, CoreHasNoWidgets)
{
    QStringList wrong;
    for (const Source &s : readSources()) {
        if (isUi(layerOf(s.path)))
            continue;
        for (const QString &inc : s.systemIncludes) {
            const QString module = qtModuleOf(inc);
            // QtCore, QtNetwork and QtTest headers, and names with no module found, stay allowed
            // in core files.
            if (module == QLatin1String("QtWidgets") || module == QLatin1String("QtGui")
                || module == QLatin1String("QtPrintSupport") || module == QLatin1String("QtMultimedia"))
                wrong << s.path + QStringLiteral(" -> <") + inc + QLatin1Char('>');
        }
        for (const QString &inc : s.projectIncludes)
            if (isUi(layerOf(inc)))
                wrong << s.path + QStringLiteral(" -> ") + inc;
    }
    EXPECT_TRUE(wrong.isEmpty()) << "widget, GUI or window headers in core files:\n  "
                                 << wrong.join(QStringLiteral("\n  ")).toStdString();
}

TEST(Layers, EachSourceIsBuiltIntoTheLibraryOfItsLayer)
{
    QStringList wrong;
    QSet<QString> listed;
    // Only core folders' CMakeLists.txt are read; each word is prefixed with that folder, so a ui
    // source listed there as ui/x.cpp becomes e.g. lists/ui/x.cpp and lands in the ui layer.
    for (const QString &folder : kCoreLayers) {
        for (const QString &src : listedSources(folder, QStringLiteral("ambrovex_core"))) {
            listed.insert(src);
            if (isUi(layerOf(src)))
                wrong << src + QStringLiteral(" is in ambrovex_core");
        }
        for (const QString &src : listedSources(folder, QStringLiteral("ambrovex_ui"))) {
            listed.insert(src);
            if (!isUi(layerOf(src)))
                wrong << src + QStringLiteral(" is in ambrovex_ui");
        }
    }
    // Every library source is listed once; the two programs' mains are their own.
    for (const Source &s : readSources())
        if (s.path.endsWith(QLatin1String(".cpp")) && !listed.contains(s.path) && s.path != QLatin1String("app/main.cpp")
            && s.path != QLatin1String("maintenance/adminmain.cpp"))
            wrong << s.path + QStringLiteral(" is in no library");
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("\n")).toStdString();
}
