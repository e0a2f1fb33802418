#pragma once

#include "UploadTemplate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// An upload destination of the user's own, read from the uploader file (".sxcu") that its host publishes:
// where the picture goes, how it is sent, and where its address, deletion address and error are in the
// reply.
struct CustomUploader
{
    // How the picture travels: as a file part of a form, or as the body itself.
    enum class Body { MultipartFormData, Binary };
    using Fields = QList<QPair<QString, UploadTemplate>>;

    QString name;
    QByteArray method = "POST";
    UploadTemplate requestUrl;
    Fields parameters;
    Fields headers;
    Body body = Body::MultipartFormData;
    Fields arguments;
    QString fileFormName;
    UploadTemplate url;
    UploadTemplate deletionUrl;
    UploadTemplate errorMessage;
    // The file as read, kept so that it can be stored and read again.
    QJsonObject source;
};

// Whether the text holds a line break or a zero, which would end a header line or a form part's head.
bool breaksLine(const QString& text);

// The uploader an uploader file describes; empty with `error` set, in a sentence for the user, when the
// text is not one Lumetra can use: not JSON, a version or syntax it does not know, no http or https request
// address, a header that could break the request, or a kind of upload that does not send a picture.
std::optional<CustomUploader> readUploader(const QByteArray& file, QString* error);
// The same from an object already read (as the list of imported uploaders keeps them).
std::optional<CustomUploader> readUploader(const QJsonObject& object, QString* error);
