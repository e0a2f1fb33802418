#pragma once

#include "platform/FrameStream.h"

#include <QObject>

#include <memory>

class PipeWireStream;
class ScreenCastPortal;

// A monitor streamed by the desktop portal's screen cast and read from PipeWire: the recording's frames on
// desktops that give no screen copy (GNOME, KDE). Ends the portal's session when it goes.
class ScreenCastStream final : public QObject, public FrameStream
{
    Q_OBJECT
public:
    // Null with `error` (empty when the user cancelled in the desktop's dialog).
    static std::unique_ptr<ScreenCastStream> open(QString* restoreToken, bool pointer, QString* error);
    ~ScreenCastStream() override;

    QRect area() const override { return m_area; }
    bool nextFrame() override;
    QImage frame() const override;
    QString restoreToken() const override { return m_restoreToken; }

private:
    ScreenCastStream();

    std::unique_ptr<ScreenCastPortal> m_portal;
    std::unique_ptr<PipeWireStream> m_pipeWire;
    QRect m_area;
    QString m_restoreToken;
};
