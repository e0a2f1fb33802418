#pragma once

#include "HttpRequest.h"

#include <QByteArrayView>
#include <QString>

// What the store makes of a complete upload: the status to answer, why when it is not 200, and for 200 the
// image to keep, a view into the body.
struct UploadCheck
{
    int status = 400;
    QString message;
    QByteArrayView image;
};

UploadCheck checkUpload(const RequestHead& head, const QByteArray& body, qint64 maxPixels);

// Whether the PNG decoder reads `data` whole, to its last byte, without error and with no more than
// `maxPixels` pixels. The decoder's memory is capped by QImageReader::setAllocationLimit().
bool isWholePng(QByteArrayView data, qint64 maxPixels);
