#pragma once

#include "Target.h"

#include <QObject>
#include <memory>

class Platform;
class UploadProgressStrip;
class UploadJob;
struct UploadResult;

// The capture posted to the image store on a worker while a strip shows the progress; the stored image's
// address then opens in the browser, or the failure is told.
class UploadTarget final : public QObject, public Target
{
public:
    explicit UploadTarget(Platform& platform);
    ~UploadTarget() override;

    // Without an image store there is nowhere to upload to: the user is asked for one. An imported uploader
    // chosen in the settings needs none.
    std::optional<Unavailable> problem() const override;
    // A capture for an imported uploader needs no image store.
    std::optional<Unavailable> problemFor(const CaptureRequest& request) const override;
    // The sound tells that the picture was taken; the upload takes its time.
    bool soundsOnHandOver() const override { return true; }
    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

private:
    void onUploadFinished(const UploadResult& result);

    Platform& m_platform;
    std::unique_ptr<UploadJob> m_job;
    std::unique_ptr<UploadProgressStrip> m_progress;
    Done m_done;
    bool m_hostSaysWhy = false;
};
