#include "UploadTarget.h"

#include "platform/Platform.h"
#include "sharing/Upload.h"
#include "sharing/UploadJob.h"
#include "sharing/UploadProgressStrip.h"
#include "sharing/UploaderList.h"
#include "support/Exception.h"
#include "support/SettingsStore.h"
#include "support/ShellHelpers.h"
#include "support/Translation.h"

UploadTarget::UploadTarget(Platform& platform)
    : Target(QStringLiteral("upload"), QStringLiteral("이미지창고")), m_platform(platform)
{ }

// An upload under way is abandoned at once rather than awaited.
UploadTarget::~UploadTarget() = default;

std::optional<Unavailable> UploadTarget::problem() const
{
    // An uploader removed since is not there to choose.
    CaptureRequest chosen;
    chosen.uploader = SettingsStore().read(Setting::UploadDestination);
    if (!chosen.uploader.isEmpty() && !UploaderList::named(chosen.uploader))
        chosen.uploader.clear();
    return problemFor(chosen);
}

std::optional<Unavailable> UploadTarget::problemFor(const CaptureRequest& request) const
{
    // An uploader that has gone since is said so when the capture is delivered.
    if (!request.uploader.isEmpty() || !uploadHost().isEmpty())
        return std::nullopt;
    Unavailable missing;
    missing.text = translateText(QStringLiteral(
        "이미지창고가 설정되지 않았습니다. 이미지창고의 주소(호스트 또는 호스트:포트)를 입력하세요."));
    missing.asksForAddress = true;
    return missing;
}

void UploadTarget::deliver(const CaptureRequest& request, Shot& shot, Done done)
{
    UploadDestination destination { uploadHost(), std::nullopt };
    if (!request.uploader.isEmpty()) {
        destination.uploader = UploaderList::named(request.uploader);
        if (!destination.uploader)
            throw Exception(
                QStringLiteral("No uploader is named \"%1\" any more; choose another beside the target.")
                    .arg(request.uploader));
    }
    m_hostSaysWhy = destination.uploader.has_value();
    Platform& platform = m_platform;
    m_progress = std::make_unique<UploadProgressStrip>(
        translateText(QStringLiteral("업로드 중입니다.")), platform.screen());
    m_job = std::make_unique<UploadJob>(platform.http(), std::move(destination), shot.bitmap);
    connect(m_job.get(), &UploadJob::progress, this, [this](qint64 position, qint64 total) {
        if (m_progress)
            m_progress->setProgress(position, total);
    });
    // Queued: the handler frees the job, which must not happen inside the job's own signal.
    connect(m_job.get(), &UploadJob::finished, this, &UploadTarget::onUploadFinished, Qt::QueuedConnection);
    m_job->start();
    m_done = std::move(done);
}

void UploadTarget::onUploadFinished(const UploadResult& result)
{
    Delivered delivered;
    if (!result.url.isEmpty()) {
        delivered.address = result.url;
        delivered.deletionAddress = result.deletionUrl;
        openAddress(m_platform.shell(), result.url);
    } else {
        delivered.failure = result.error;
        delivered.notice = translateText(QStringLiteral("이미지 업로드를 실패하였습니다."));
        // The image store's failure says nothing more; an uploader's host may say why.
        if (m_hostSaysWhy)
            delivered.notice += QStringLiteral("\n") + result.error;
    }
    // The strip stays while a failure is told.
    if (const Done done = std::exchange(m_done, nullptr))
        done(delivered);
    m_progress.reset();
    m_job.reset();
}
