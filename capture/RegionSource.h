#pragma once

#include "CaptureSource.h"
#include "RegionFrame.h"
#include "RegionSizeDialog.h"
#include "SourceContext.h"

#include <QPointer>

// The hole of the region frame, a window the user places over what to capture. The frame exists once the
// source has been chosen (or taken from without being shown: it then takes where the frame was last left),
// and only hides when closed.
class RegionSource final : public CaptureSource
{
    Q_OBJECT

public:
    explicit RegionSource(const SourceContext& context);
    ~RegionSource() override;

    // The size dialog the frame's menu offers; made during the start-up.
    void createSizeDialog();
    RegionFrame* frame() const { return m_frame; }

    // Where the desktop places every window itself, the frame would land anywhere.
    QString unavailableReason() const override;
    SourceIndex::Index fallback() const override { return SourceIndex::DragRegion; }
    bool recordable() const override { return true; }
    Taken take(const TakeOptions& options) override;
    std::function<QRect()> recordedArea() override;
    void showRecordingTime(const QString& time, bool recording) override;
    bool open(QString* error) override;
    void close() override;
    QList<QWidget*> windows() const override;

private:
    RegionFrame& ensureFrame();

    SourceContext m_context;
    QPointer<RegionSizeDialog> m_sizes;
    QPointer<RegionFrame> m_frame;
};
