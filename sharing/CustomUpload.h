#pragma once

#include "CustomUploader.h"
#include "Upload.h"

struct HttpReply;
struct HttpRequest;

// The request that sends `picture` (PNG bytes named `fileName`) as the uploader describes it; `body` is
// filled with what the request must send. Throws an Exception when a header's value turns out to hold a
// line break or the address is not http or https.
HttpRequest uploaderRequest(
    const CustomUploader& uploader, const QByteArray& picture, const QString& fileName, QByteArray& body);
// What the reply to that request means: the picture's address and deletion address, else the error the
// user is told (the uploader's ErrorMessage where it yields one).
UploadResult uploaderResult(const CustomUploader& uploader, const HttpRequest& request,
    const HttpReply& reply, const QString& fileName);
// A server's text made fit for a message box: tags dropped, white space folded, at most 300 characters.
QString plainServerText(const QString& text);

// Uploads the bitmap as a PNG file through `uploader`. Runs on the calling thread (a worker), which
// `onProgress` is also called on. Never throws; `stop` abandons the upload at once.
UploadResult uploadWithUploader(HttpClient& http, const CustomUploader& uploader, const QImage& bitmap,
    const UploadProgress& onProgress, std::stop_token stop = {}, const UploadLimits& limits = {});
