#include "UploadTarget.h"

#include "platform/Platform.h"
#include "sharing/Upload.h"
#include "sharing/UploadJob.h"
#include "sharing/UploadProgressStrip.h"
#include "support/ShellHelpers.h"
#include "support/Translation.h"

UploadTarget::UploadTarget(TargetHost& host) : Target(host) { }

// An upload under way is abandoned at once rather than awaited.
UploadTarget::~UploadTarget() = default;

std::optional<Unavailable> UploadTarget::problem() const
{
    if (!uploadHost().isEmpty())
        return std::nullopt;
    Unavailable missing;
    missing.text = translateText(QStringLiteral(
        "이미지창고가 설정되지 않았습니다. 이미지창고의 주소(호스트 또는 호스트:포트)를 입력하세요."));
    missing.asksForAddress = true;
    return missing;
}

void UploadTarget::deliver(Shot& shot)
{
    Platform& platform = host().platform();
    m_progress = std::make_unique<UploadProgressStrip>(
        translateText(QStringLiteral("업로드 중입니다.")), platform.screen());
    m_job = std::make_unique<UploadJob>(platform.http(), uploadHost(), shot.bitmap);
    connect(m_job.get(), &UploadJob::progress, this, [this](qint64 position, qint64 total) {
        if (m_progress)
            m_progress->setProgress(position, total);
    });
    // Queued: the handler frees the job, which must not happen inside the job's own signal.
    connect(m_job.get(), &UploadJob::finished, this, &UploadTarget::onUploadFinished, Qt::QueuedConnection);
    m_job->start();
}

void UploadTarget::onUploadFinished(const QString& url)
{
    if (!url.isEmpty())
        openAddress(host().platform().shell(), url);
    else
        host().showMessage(
            MessageIcon::Error, translateText(QStringLiteral("이미지 업로드를 실패하였습니다.")));
    m_progress.reset();
    m_job.reset();
    host().endDelivery();
}
