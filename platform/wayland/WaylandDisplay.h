#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

struct wl_display;

// One output of the compositor as this program sees it: its name, its place in the compositor's logical
// layout, and the size of its pixels. The scale is device pixels per logical pixel (fractional scales
// included), taken from the two sizes.
struct WaylandOutput
{
    QString name;
    QRect logical;
    QSize pixels;
    qreal scale() const { return logical.width() > 0 ? qreal(pixels.width()) / logical.width() : 1.0; }
};

// A connection of the program's own to the Wayland compositor, beside Qt's: the outputs, shared memory and,
// where the compositor offers it, the wlroots screen copy. Everything here blocks its caller for at most a
// few seconds and never touches Qt's connection.
class WaylandDisplay
{
public:
    WaylandDisplay();
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    // Connects to the compositor of WAYLAND_DISPLAY and learns its outputs; false with `error` when it
    // cannot.
    bool open(QString* error);
    bool hasScreenCopy() const;
    // The outputs as the compositor last described them.
    QList<WaylandOutput> outputs();
    // A copy of the output named `name` in its own pixels (Format_RGB32), the pointer drawn into it when
    // asked; null, with `error`, when the compositor refuses, goes away or does not answer in time.
    QImage copyOutput(const QString& name, bool withPointer, QString* error);
    // The same, but with `whenChanged` the compositor answers only once something on the output has changed
    // since this connection's last copy (where it can tell), so that an unchanged screen costs nothing. Waits
    // until then, or until `stop` holds (null, `error` empty). Such copies are for the encoder: the fourth
    // byte of a pixel is left as the compositor wrote it.
    QImage copyOutput(const QString& name, bool withPointer, QString* error, bool whenChanged,
        const std::function<bool()>& stop);

    // Turns the wheel `notches` steps (positive: down) with the pointer at `at`, then moves it to `restAt`,
    // through the wlroots virtual pointer; false, with `error`, where the compositor offers none.
    bool turnWheel(QPoint at, int notches, QPoint restAt, QString* error);

    // The connection's objects, known only to its source file.
    struct State;

private:
    std::unique_ptr<State> m_state;
};
