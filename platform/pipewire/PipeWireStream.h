#pragma once

#include "platform/PictureQueue.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

// One video stream read from PipeWire on a thread of its own, in shared memory (BGRx and its kin; buffers
// on the graphics card are never asked for).
class PipeWireStream final : public QObject
{
    Q_OBJECT
public:
    PipeWireStream();
    ~PipeWireStream() override;

    // Whether PipeWire's library can be loaded; false with `error` saying why.
    static bool available(QString* error);

    // Reads node `node` through the PipeWire connection `fd` (taken over, also on failure). False with
    // `error` when PipeWire cannot be reached.
    bool open(int fd, quint32 node, QString* error);
    // The pictures in the order they came, Format_RGB32.
    PictureQueue& pictures();
    // How many pictures have come so far.
    quint64 pictureCount() const;

signals:
    // The first picture has come. Sent on this object's thread.
    void firstPicture();
    // The stream stopped for good: its source went away, or PipeWire did. Sent on this object's thread.
    void ended();

public:
    // The stream's state, shared with PipeWire's thread; known only to the source file.
    struct State;

private:
    std::unique_ptr<State> m_state;
};
