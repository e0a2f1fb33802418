#include "PngStream.h"

#include "AtomicFile.h"
#include "PngChunkWriter.h"
#include "PngRowFilter.h"
#include "support/Exception.h"

#include <QEventLoop>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The fastest level: a page is mostly flat colour and text, and the writer must keep up with the engine.
constexpr int Level = 1;
// Output is collected into writes of about this size.
constexpr std::size_t WriteBytes = 1 << 20;

} // namespace

// The thread that filters, compresses and writes the bands, and the queue it takes them from.
struct PngStream::Writer
{
    Writer(PngStream& owner, const QString& fileName, QSize size)
        : owner(owner)
        , file(fileName)
        , layout { 2, 8, std::size_t(size.width()) * 3 }
        , empty(1, 1, QImage::Format_RGB32)
        , filter(empty, layout)
    {
        buffer.reserve(WriteBytes);
        if (deflateInit2(&stream, Level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Exception(QStringLiteral("The image could not be compressed."));
        static const uchar signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        sink(signature, sizeof(signature));
        png::putU32(header, quint32(size.width()));
        png::putU32(header + 4, quint32(size.height()));
        header[8] = 8; // bits per channel
        header[9] = 2; // truecolour
        header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, not interlaced
        chunks.chunk("IHDR", header, sizeof(header));
        thread = std::thread([this] { run(); });
    }

    ~Writer()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
            dropping = true;
        }
        woken.notify_all();
        if (thread.joinable())
            thread.join();
        deflateEnd(&stream);
    }

    void sink(const void* data, std::size_t size)
    {
        const auto bytes = static_cast<const uchar*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        if (buffer.size() >= WriteBytes) {
            file.write(buffer.data(), buffer.size());
            buffer.clear();
        }
    }

    void run()
    {
        // Behind the user-interface thread: the program keeps answering while the picture is written.
        ::setpriority(PRIO_PROCESS, pid_t(::gettid()), 10);
        for (;;) {
            QImage band;
            {
                std::unique_lock lock(mutex);
                woken.wait(lock, [this] { return !queue.empty() || closing; });
                if (queue.empty() || dropping)
                    break;
                band = queue.front();
            }
            // After a failure the rest is only taken off the queue.
            std::optional<QString> failed;
            if (!failedBefore()) {
                try {
                    compress(band, Z_NO_FLUSH);
                } catch (const Exception& failure) {
                    failed = failure.message();
                }
            }
            {
                std::lock_guard lock(mutex);
                queue.pop_front();
                if (failed)
                    error = failed;
            }
            emit owner.progressed();
        }
        std::optional<QString> failed;
        if (!failedBefore() && !dropping) {
            try {
                end();
            } catch (const Exception& failure) {
                failed = failure.message();
            }
        }
        {
            std::lock_guard lock(mutex);
            if (failed)
                error = failed;
            ended = true;
        }
        emit owner.progressed();
    }

    bool failedBefore()
    {
        std::lock_guard lock(mutex);
        return error.has_value();
    }

    // Filters the band's rows behind the ones before them and feeds them to the compressor.
    void compress(const QImage& band, int flush)
    {
        std::vector<uchar> row(layout.rowBytes + 1);
        filter.continueWith(band);
        for (int y = 0; y < band.height(); ++y) {
            filter.filter(y, row.data());
            deflateRows(row.data(), row.size(), flush);
        }
    }

    void deflateRows(const uchar* data, std::size_t size, int flush)
    {
        uchar out[64 * 1024];
        stream.next_in = const_cast<uchar*>(data);
        stream.avail_in = uInt(size);
        do {
            stream.next_out = out;
            stream.avail_out = sizeof(out);
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                throw Exception(QStringLiteral("The image could not be compressed."));
            chunks.idat(out, sizeof(out) - stream.avail_out);
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    }

    // The stream's end (with zlib's own checksum), the last chunks, and everything written out.
    void end()
    {
        deflateRows(nullptr, 0, Z_FINISH);
        chunks.flushIdat();
        chunks.chunk("IEND", nullptr, 0);
        file.write(buffer.data(), buffer.size());
        buffer.clear();
        if (finalHeight) {
            // The header's height and its checksum, after the signature, the chunk's length and its type.
            png::putU32(header + 4, quint32(*finalHeight));
            uchar rewritten[sizeof(header) + 4];
            std::memcpy(rewritten, header, sizeof(header));
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IHDR"), 4);
            png::putU32(rewritten + sizeof(header), quint32(crc32_z(crc, header, sizeof(header))));
            file.writeAt(16, rewritten, sizeof(rewritten));
        }
    }

    PngStream& owner;
    AtomicFile file;
    const png::Layout layout;
    const QImage empty;
    png::RowFilter filter;
    uchar header[13] {};
    // The height written in at the end, for a picture whose rows were counted only as they came.
    std::optional<int> finalHeight;
    z_stream stream {};
    std::vector<uchar> buffer;
    const PngSink sinkFunction = [this](const void* data, std::size_t size) { sink(data, size); };
    png::ChunkWriter chunks { sinkFunction };

    std::mutex mutex;
    std::condition_variable woken;
    // The band being written stays at the front until it is done.
    std::deque<QImage> queue;
    bool closing = false;
    bool dropping = false;
    bool ended = false;
    // Why writing stopped.
    std::optional<QString> error;
    std::thread thread;
};

PngStream::PngStream(const QString& fileName, QSize size, QObject* parent, Height height)
    : QObject(parent), m_size(size), m_height(height)
{
    // The format's limits, and the rows must fit the compressor's count of input bytes per call.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > (1 << 24))
        throw Exception(QStringLiteral("A PNG file cannot hold a picture of %1 x %2 pixels.")
                            .arg(size.width())
                            .arg(size.height()));
    m_writer = std::make_unique<Writer>(*this, fileName, size);
}

PngStream::~PngStream()
{
    // The writer's last words go nowhere: nobody waits for them any more.
    disconnect(this, &PngStream::progressed, nullptr, nullptr);
    m_writer.reset();
}

template <typename Predicate> void PngStream::waitUntil(Predicate ready)
{
    while (!ready()) {
        QEventLoop loop;
        connect(this, &PngStream::progressed, &loop, &QEventLoop::quit);
        // Checked again once connected: a band finished in between has already been announced.
        if (ready())
            break;
        loop.exec();
    }
}

void PngStream::addBand(const QImage& band)
{
    Writer& writer = *m_writer;
    if (band.width() != m_size.width() || band.height() > m_size.height() - m_rowsQueued)
        throw Exception(QStringLiteral("The picture's rows do not fit its size."));
    waitUntil([&writer] {
        std::lock_guard lock(writer.mutex);
        return writer.queue.size() < std::size_t(MaxWaitingBands) || writer.ended;
    });
    {
        std::lock_guard lock(writer.mutex);
        if (writer.error)
            throw EFileError(*writer.error);
        writer.queue.push_back(band.convertToFormat(QImage::Format_RGB32));
    }
    m_rowsQueued += band.height();
    writer.woken.notify_all();
}

void PngStream::finish()
{
    Writer& writer = *m_writer;
    const bool fewerRows = m_rowsQueued != m_size.height();
    if (fewerRows && (m_height == Height::Exact || m_rowsQueued == 0))
        throw Exception(
            QStringLiteral("The picture lacks %1 of its rows.").arg(m_size.height() - m_rowsQueued));
    {
        std::lock_guard lock(writer.mutex);
        if (fewerRows)
            writer.finalHeight = m_rowsQueued;
        writer.closing = true;
    }
    writer.woken.notify_all();
    waitUntil([&writer] {
        std::lock_guard lock(writer.mutex);
        return writer.ended;
    });
    writer.thread.join();
    if (writer.error)
        throw EFileError(*writer.error);
    writer.file.commit();
}
