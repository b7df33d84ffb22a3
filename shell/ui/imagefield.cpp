/*
 * Turns a picture file into JPEG bytes for storing in a field. The extension is checked against
 * the readable formats, the image is read upright, narrowed to maxWidth when it is wider, and
 * encoded into memory at quality 75.
 */
#include "shell/ui/imagefield.h"

#include "base/exceptions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

QByteArray LoadImageForField(const QString &path, int maxWidth)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // An unknown extension is rejected before anything is read. This check sits outside the try,
    // so it keeps its own message and does not get the processing-error wrapper.
    if (suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(suffix))
        throw EFriendlyException(QStringLiteral(
            "Ambrovex supports Bitmap (*.bmp) and JPEG (*.jpg) image files.|Image Format Not Recognised"));
    try {
        QImageReader reader(path);
        // The orientation stored in the file is applied first, so the width compared below is the
        // upright width.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull())
            throw EAmbrovexError(reader.errorString());
        // Proportions are kept: 1600 x 1200 with maxWidth 800 becomes 800 x 600. A maxWidth of 0
        // or below never scales.
        if (maxWidth > 0 && image.width() > maxWidth)
            image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(75);
        if (!writer.write(image))
            throw EAmbrovexError(writer.errorString());
        return out;
    } catch (const EAmbrovexError &e) {
        throw EFriendlyException(QStringLiteral("Error processing image. Please make sure you selected a valid BMP or "
                                                "JPG image.\rThe full error message was : ")
                                 + e.message() + QStringLiteral("|Error Processing Image"));
    }
}
