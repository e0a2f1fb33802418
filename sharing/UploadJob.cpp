#include "UploadJob.h"

#include "CustomUpload.h"

UploadJob::UploadJob(HttpClient& http, UploadDestination destination, QImage bitmap, QObject* parent)
    : QObject(parent), m_http(http), m_destination(std::move(destination)), m_bitmap(std::move(bitmap))
{ }

UploadJob::~UploadJob()
{
    m_worker.request_stop();
    if (m_worker.joinable())
        m_worker.join();
}

void UploadJob::start()
{
    m_worker = std::jthread([this](std::stop_token stop) {
        const auto onProgress = [this](qint64 position, qint64 total) { report(position, total); };
        UploadResult result;
        if (m_destination.uploader) {
            result = uploadWithUploader(m_http, *m_destination.uploader, m_bitmap, onProgress, stop);
        } else {
            uploadImage(m_http, m_destination.host, m_bitmap, onProgress, result.url, stop);
            if (result.url.isEmpty())
                result.error = QStringLiteral("The image store did not take the picture.");
        }
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(
                this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
    });
}

void UploadJob::report(qint64 position, qint64 total)
{
    m_position = position;
    m_total = total;
    // At most one hand-over waiting and one a frame: thousands of pieces need not become thousands of
    // repaints. The last one always goes, so that the gauge ends full.
    const auto now = std::chrono::steady_clock::now();
    if (position != total && now - m_lastReport < std::chrono::milliseconds(15))
        return;
    m_lastReport = now;
    if (!m_reportPending.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_reportPending = false;
                emit progress(m_position, m_total);
            },
            Qt::QueuedConnection);
}
