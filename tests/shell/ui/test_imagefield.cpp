/*
 * Tests the loader for image fields. It turns any picture Qt can read into JPEG bytes no wider
 * than the width asked for, and it raises an EFriendlyException for files it cannot use. Each
 * message has two parts separated by a bar. The first test writes each picture to a temporary
 * folder, loads it through LoadImageForField and decodes the result to measure it. The second test
 * feeds it a text file and a corrupt JPEG.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "shell/ui/imagefield.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

// Worked cases at width 600: 1200 x 300 is halved on both sides to 600 x 150, whatever the source
// format. 100 x 80 is already narrower than 600 and keeps its size.
TEST(ImageField, PicturesAreScaledToTheWidthAndStoredAsJpeg)
{
    QTemporaryDir dir;
    QImage wide(1200, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    QImage narrow(100, 80, QImage::Format_RGB32);
    narrow.fill(Qt::red);
    const struct {
        QImage image;
        const char *file;
        QSize expected;
    } cases[] = {
        {wide, "scan.png", {600, 150}},    // any readable format, proportions kept
        {wide, "scan.BMP", {600, 150}},
        {narrow, "small.jpg", {100, 80}},  // never enlarged
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        // The BMP case names its format explicitly; the other cases leave Qt to pick the writer
        // from the suffix.
        ASSERT_TRUE(c.image.save(path, QFileInfo(path).suffix().toUpper() == QLatin1String("BMP") ? "BMP" : nullptr));
        const QByteArray stored = LoadImageForField(path, 600);
        // The first bytes are checked against a fixed signature, then the whole array must decode
        // as JPEG at the expected size.
        EXPECT_TRUE(stored.startsWith("\xff\xd8")) << c.file;
        QImage back;
        ASSERT_TRUE(back.loadFromData(stored, "JPEG")) << c.file;
        EXPECT_EQ(back.size(), c.expected) << c.file;
    }
}

TEST(ImageField, UnknownAndBrokenPicturesGiveTheFriendlyErrors)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // An empty file with an unsupported suffix must give the format message.
    QFile(notes).open(QIODevice::WriteOnly);
    try {
        LoadImageForField(notes, 600);
        // Reached only if no exception was thrown.
        ADD_FAILURE();
    } catch (const EFriendlyException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ambrovex supports Bitmap (*.bmp) and JPEG (*.jpg) image files.|Image "
                                              "Format Not Recognised"));
    }
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    try {
        LoadImageForField(broken, 600);
        ADD_FAILURE();
    } catch (const EFriendlyException &e) {
        // The wording of the reader's own error varies, so only the fixed start and the trailing
        // part after the bar are compared.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error processing image. Please make sure you selected a "
                                                          "valid BMP or JPG image.\rThe full error message was : ")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("|Error Processing Image")));
    }
}
