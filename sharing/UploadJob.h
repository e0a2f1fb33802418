#pragma once

#include "CustomUploader.h"
#include "Upload.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class HttpClient;

// Where an upload goes: an imported uploader when there is one, else the image store at `host`.
struct UploadDestination
{
    QString host;
    std::optional<CustomUploader> uploader;
};

// One upload on a thread of its own, so that the user interface goes on while the image travels. Its
// progress and its end are reported on the thread that made the job; destroying the job abandons an
// upload under way at once.
class UploadJob final : public QObject
{
    Q_OBJECT

public:
    // Keeps a copy of the bitmap: the capture that gave it may end before the upload does.
    UploadJob(HttpClient& http, UploadDestination destination, QImage bitmap, QObject* parent = nullptr);
    ~UploadJob() override;

    void start();

signals:
    // Coalesced: the latest counts when the receiving thread gets to them.
    void progress(qint64 position, qint64 total);
    void finished(const UploadResult& result);

private:
    void report(qint64 position, qint64 total);

    HttpClient& m_http;
    const UploadDestination m_destination;
    const QImage m_bitmap;
    std::atomic<qint64> m_position { 0 };
    std::atomic<qint64> m_total { 0 };
    std::atomic<bool> m_reportPending { false };
    // Touched by the worker alone.
    std::chrono::steady_clock::time_point m_lastReport;
    // Last, so that it is joined before anything it uses goes.
    std::jthread m_worker;
};
