#pragma once

#include "Target.h"

#include <functional>

// A picture written to a file: PNG, JPG, GIF, BMP and WebP.
class ImageFileTarget : public Target
{
public:
    // Writes the shot's bitmap to the file as the request asks; throws on failure.
    using Writer = std::function<void(Shot& shot, const QString& fileName, const CaptureRequest& request)>;

    ImageFileTarget(QString extension, QString caption, Writer writer);

    bool writesFile() const override { return true; }
    void deliver(const CaptureRequest& request, Shot& shot, Done done) override;

private:
    QString m_extension;
    Writer m_writer;
};

// PNG, which also takes a whole web page a band at a time, written as it is drawn.
class PngTarget final : public ImageFileTarget
{
public:
    PngTarget();

    bool takesBands() const override { return true; }
    std::unique_ptr<BandWriter> openBands(
        const CaptureRequest& request, QSize size, BandWriter::Height height) override;
};

// WebP is written through a library loaded at run time; without it the target cannot run.
class WebPTarget final : public ImageFileTarget
{
public:
    WebPTarget();

    std::optional<Unavailable> problem() const override;
};
