#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// Writes a PNG file whose rows arrive in bands, top to bottom, so that the picture is never held whole:
// each band is filtered, compressed and written on a thread of its own while the caller makes the next.
// The caller's thread keeps running its event loop whenever it waits here. The file appears under its
// name only once it is complete; a stream dropped before that leaves nothing behind.
class PngStream final : public QObject
{
    Q_OBJECT
public:
    // Bands that may wait to be written before addBand waits for the writer.
    static constexpr int MaxWaitingBands = 3;

    // Whether the picture has exactly the height given, or at most that many rows: then the height is
    // known only once the rows end (a window scrolled until its end), and finish() writes it in.
    enum class Height { Exact, AtMost };

    // Creates the file under a temporary name and starts the picture. Throws an Exception when the size
    // is beyond what a PNG file holds, or EFileError when the file cannot be created.
    PngStream(const QString& fileName, QSize size, QObject* parent = nullptr, Height height = Height::Exact);
    ~PngStream() override;

    // Queues the next rows (RGB32, the picture's width). Throws the reason when an earlier band could
    // not be written (a full disk), or when the band runs past the picture's height.
    void addBand(const QImage& band);
    // Waits for the last band to be written, ends the picture and gives the file its name. Throws when
    // writing failed or rows are missing.
    void finish();

signals:
    // The writer took a band off the queue, or has ended; sent from its thread.
    void progressed();

private:
    struct Writer;
    // Runs the event loop until `ready` holds.
    template <typename Predicate> void waitUntil(Predicate ready);

    QSize m_size;
    Height m_height = Height::Exact;
    int m_rowsQueued = 0;
    std::unique_ptr<Writer> m_writer;
};
