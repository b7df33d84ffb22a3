/*
 * Tests how stored attachment names are turned into plain file names, how working copies are
 * written to disk, and how StoredFile packs and unpacks data. SafeFileName strips any directory
 * part, removes control characters, falls back to "file" and caps the length. WriteWorkingCopy
 * runs the name through the same cleaning, adds a number when the name is taken, and writes
 * owner-only files. StoredFile adds a size prefix when packing, and unpacking hands back data
 * without that prefix unchanged.
 */
#include <gtest/gtest.h>

#include "data/storedfile.h"
#include "documents/attachedfiles.h"
#include "shell/errormessages.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(AttachedFiles, StoredNamesBecomePlainFileNames)
{
    // Each pair is a stored name and the file name it must become. Both slash and backslash paths
    // lose their folders, names that reduce to nothing or to ".." become "file", and newlines and
    // tabs are dropped.
    const std::pair<const char *, const char *> cases[] = {
        {"letter.doc", "letter.doc"},
        {"../../.bashrc", ".bashrc"},
        {"C:\\Users\\jo\\scan 1.pdf", "scan 1.pdf"},
        {"/etc/passwd", "passwd"},
        {"..", "file"},
        {"reports/..", "file"},
        {"", "file"},
        {"a\nb\tc.txt", "abc.txt"},
    };
    for (const auto &[stored, expected] : cases)
        EXPECT_EQ(AttachedFiles::SafeFileName(QString::fromUtf8(stored)), QString::fromUtf8(expected)) << stored;
    // A 304-character name must come back at most 200 UTF-8 bytes long and keep its ".pdf"
    // extension.
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".pdf");
    const QString cut = AttachedFiles::SafeFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".pdf")));
}

TEST(AttachedFiles, WorkingCopiesGetUniqueOwnerOnlyFiles)
{
    QTemporaryDir dir;
    // "../note.txt" is cleaned to note.txt inside the directory. Later copies with the same name
    // get a counter before the extension, so the second is note1.txt and the third is note2.txt.
    const QString first = AttachedFiles::WriteWorkingCopy(dir.path(), QStringLiteral("../note.txt"), "one");
    const QString second = AttachedFiles::WriteWorkingCopy(dir.path(), QStringLiteral("note.txt"), "two");
    const QString third = AttachedFiles::WriteWorkingCopy(dir.path(), QStringLiteral("note.txt"), "three");
    EXPECT_EQ(first, dir.path() + QStringLiteral("/note.txt"));
    EXPECT_EQ(second, dir.path() + QStringLiteral("/note1.txt"));
    EXPECT_EQ(third, dir.path() + QStringLiteral("/note2.txt"));
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("two"));
    // Group and others must not be able to read a working copy, and the owner must not be able to
    // execute it.
    EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeUser),
              QFileDevice::Permissions());
    // A target directory that does not exist raises EFOpenError instead of returning a path.
    EXPECT_THROW(AttachedFiles::WriteWorkingCopy(dir.path() + QStringLiteral("/missing"), QStringLiteral("x"), "x"),
                 EFOpenError);
}

TEST(StoredFile, SizePrefixAndRawFallback)
{
    // A repeating 0..6 pattern compresses, so the packed form must be smaller than the 1000 input
    // bytes. Its first four bytes hold the original length, low byte first.
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append(char(i % 7));
    const QByteArray packed = StoredFile::Pack(bytes);
    EXPECT_EQ(quint8(packed[0]) | (quint8(packed[1]) << 8) | (quint8(packed[2]) << 16) | (quint8(packed[3]) << 24),
              1000u);
    EXPECT_LT(packed.size(), 1000);
    EXPECT_EQ(StoredFile::Unpack(packed), bytes);

    // Files stored raw by another program come back unchanged.
    const QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3 some content";
    EXPECT_EQ(StoredFile::Unpack(pdf), pdf);
    // A damaged stream is reported rather than handed out cut short (tests/data/test_storedfile.cpp).
    EXPECT_THROW(StoredFile::Unpack(packed.left(packed.size() / 2)), EAmbrovexError);
    // Empty input, and the packed form of empty input, both unpack to an empty array.
    EXPECT_EQ(StoredFile::Unpack(QByteArray()), QByteArray());
    EXPECT_EQ(StoredFile::Unpack(StoredFile::Pack(QByteArray())), QByteArray());
}
