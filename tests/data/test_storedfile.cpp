/*
 * Exercises StoredFile's packed format, a size prefix followed by compressed bytes, packed from a
 * file or a buffer and unpacked back into a buffer or a file. document() supplies a repeatable mix
 * of text and random bytes, and prefix() reads the four-byte little-endian size at the start of a
 * packed stream. The tests check exact round trips, that each damaged stream raises an error with
 * a fixed message start, and that input not in the format comes back untouched.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "data/storedfile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Bytes 0 to 3, little-endian: b[0] is the lowest byte, so a size of 300 is stored as 0x2C, 0x01,
// 0, 0; the array must hold at least four bytes.
quint32 prefix(const QByteArray &b)
{
    return quint8(b[0]) | (quint32(quint8(b[1])) << 8) | (quint32(quint8(b[2])) << 16) | (quint32(quint8(b[3])) << 24);
}

QByteArray document()
{
    // Mixed content: compressible text with random bytes, larger than one inflate chunk.
    QByteArray b;
    // A fixed seed makes the document identical on every call and every run.
    QRandomGenerator rng(42);
    for (int i = 0; i < 3000; ++i) {
        // Lines differ only in their number, which keeps the text compressible, while the random
        // byte after each one keeps it from being trivially so.
        b += "Line of a letter to the patient, number " + QByteArray::number(i) + "\n";
        b += char(rng.bounded(256));
    }
    return b;
}

} // namespace

TEST(StoredFile, FileRoundTripsByteIdenticalThroughTheFormat)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("letter.doc"));
    const QByteArray bytes = document();
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray stored;
    // PackFile fills stored and returns the number of source bytes it read.
    EXPECT_EQ(StoredFile::PackFile(source, stored), bytes.size());
    EXPECT_EQ(prefix(stored), quint32(bytes.size()));
    // Smaller than the source, so the bytes after the prefix really are compressed.
    EXPECT_LT(stored.size(), bytes.size());

    const QString target = dir.filePath(QStringLiteral("copy.doc"));
    StoredFile::UnpackToFile(stored, target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // A missing source raises EAmbrovexError rather than packing nothing.
    EXPECT_THROW(StoredFile::PackFile(dir.filePath(QStringLiteral("missing.doc")), stored), EAmbrovexError);
}

TEST(StoredFile, DamagedStreamsAreReportedAndRawContentPassesThrough)
{
    const QByteArray bytes = document();
    const QByteArray packed = StoredFile::Pack(bytes);

    QByteArray flipped = packed;
    // One byte in the middle of the compressed data is changed by XOR 0x55.
    flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
    QByteArray wrongSize = packed;
    // Byte 0 is the low byte of the size, so adding one claims one byte more than the data
    // decompresses to.
    wrongSize[0] = char(wrongSize[0] + 1);
    // Cut short by ten bytes, corrupted inside, and carrying a wrong declared size: each one must
    // be refused.
    const QByteArray damaged[] = {packed.left(packed.size() - 10), flipped, wrongSize};
    for (const QByteArray &d : damaged) {
        try {
            StoredFile::Unpack(d);
            ADD_FAILURE() << "damaged stream accepted";
        } catch (const EAmbrovexError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("StoredFile.Unpack failed : "))) << e.message().toStdString();
        }
    }

    // Saving a damaged stream to disk says where and why, for the user.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    try {
        StoredFile::UnpackToFile(flipped, target);
        ADD_FAILURE() << "damaged stream written";
    } catch (const EFriendlyException &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("There was a problem decompressing the file to : \"")
                                           + target + QStringLiteral("\"\rStoredFile.Unpack failed : ")))
            << e.message().toStdString();
    }
    // A failed unpack leaves no partial file at the target.
    EXPECT_FALSE(QFile::exists(target));

    // Content another program stored raw (no size, no compression) opens as it is.
    const QByteArray raw[] = {QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3 body"), QByteArray("\x89PNG\r\n\x1a\n rest"),
                              QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF"), QByteArray("abc")};
    // Each comes back byte for byte, including abc, which is too short even to hold the four-byte
    // size.
    for (const QByteArray &r : raw)
        EXPECT_EQ(StoredFile::Unpack(r), r);
}
