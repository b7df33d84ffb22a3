#pragma once
#include <QByteArray>
#include <QString>

// A picture file as stored in an Img record's Data: scaled down to maxWidth (keeping
// its proportions) when wider, then written as JPEG at quality 75. Any format the
// image plugins read is accepted. An unreadable format raises the friendly error
// "Ambrovex supports Bitmap (*.bmp) and JPEG (*.jpg) image files.|Image Format Not
// Recognised"; any other failure "Error processing image. ..." with the reason.
QByteArray LoadImageForField(const QString &path, int maxWidth);
