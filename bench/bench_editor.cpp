// The editor's repaint with 500 marks on a 3840 x 2160 picture: a move of one mark (press, one step of the
// pointer, the repaint it causes) and a pen point added, against a repaint of the whole canvas, in one run.
// Offscreen: the widget paints into its backing store as on a desktop, without the compositor's part.

#include "editor/EditorCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QImage screenLike()
{
    QImage picture(3840, 2160, QImage::Format_RGB32);
    QRandomGenerator random(9);
    for (int y = 0; y < picture.height(); ++y) {
        auto line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x / 7) & 0xFF, (y / 5) & 0xFF, (x + y) & 0x7F);
    }
    return picture;
}

struct Desk
{
    Desk(qreal zoom, int marks = 500) : document(screenLike()), canvas(document)
    {
        QRandomGenerator random(4);
        const MarkupObject::Kind kinds[]
            = { MarkupObject::Kind::Arrow, MarkupObject::Kind::Rectangle, MarkupObject::Kind::Ellipse,
                  MarkupObject::Kind::Pen, MarkupObject::Kind::Step, MarkupObject::Kind::Text };
        for (int i = 0; i < marks; ++i) {
            const QPointF at(random.bounded(3600) + 100, random.bounded(1900) + 100);
            QList<QPointF> points { at, at + QPointF(random.bounded(200), random.bounded(120)) };
            if (kinds[i % 6] == MarkupObject::Kind::Pen)
                points.insert(1, at + QPointF(30, 40));
            if (kinds[i % 6] == MarkupObject::Kind::Step || kinds[i % 6] == MarkupObject::Kind::Text)
                points.resize(1);
            document.add(MarkupObject(kinds[i % 6], MarkupStyle(), points, QStringLiteral("note %1").arg(i)));
        }
        // One mark on its own, to be moved.
        document.add(
            MarkupObject(MarkupObject::Kind::Rectangle, MarkupStyle(), { { 1000, 1000 }, { 1200, 1150 } }));
        canvas.setZoom(zoom);
        canvas.resize(canvas.sizeHint());
        canvas.show();
        QApplication::processEvents();
    }
    QPointF widgetPoint(QPointF picture) const { return picture * canvas.zoom(); }
    void send(QEvent::Type type, QPointF picture, Qt::MouseButtons buttons)
    {
        const QPointF at = widgetPoint(picture);
        QMouseEvent event(type, at, canvas.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    MarkupDocument document;
    EditorCanvas canvas;
};

// Times `step` `count` times, each ended by the repaint it asked for; prints the median and the 99th
// percentile.
template <typename Step> void report(const char* name, qreal zoom, int count, Step step)
{
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        step(i);
        QApplication::processEvents();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-34s zoom %3.0f %%   median %7.2f ms   p99 %7.2f ms\n", name, zoom * 100,
        times[times.size() / 2], times[size_t(double(times.size() - 1) * 0.99)]);
}

// Resident memory in KiB.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    {
        // Memory: the editor on the picture (the picture's bytes are 3840 x 2160 x 4), then 1,000 moves.
        const long idle = residentKiB();
        auto desk = std::make_unique<Desk>(0.5, 0);
        const long open = residentKiB();
        for (int i = 0; i < 1000; ++i)
            desk->document.moveBy({ 0 }, QPointF(i % 2 ? 1 : -1, 0));
        const long moved = residentKiB();
        desk.reset();
        QApplication::processEvents();
        std::printf("editor open on 3840 x 2160 at 50 %%: %ld KiB above idle (%.2f x the picture's %d KiB); "
                    "1,000 moves undoable: %ld KiB; closed: %ld KiB above idle\n",
            open - idle, double(open - idle) / (3840 * 2160 * 4 / 1024), 3840 * 2160 * 4 / 1024, moved - open,
            residentKiB() - idle);
    }
    {
        Desk crowded(0.5, 10000);
        crowded.canvas.setTool(EditorCanvas::Tool::Select);
        crowded.send(QEvent::MouseButtonPress, { 1000, 1075 }, Qt::LeftButton);
        report("10,000 marks: a mark moved", 0.5, 100, [&crowded](int i) {
            crowded.send(QEvent::MouseMove, { 1000.0 + i, 1075 }, Qt::LeftButton);
        });
        crowded.send(QEvent::MouseButtonRelease, { 1100, 1075 }, Qt::NoButton);
        report("10,000 marks: the whole canvas", 0.5, 10, [&crowded](int) { crowded.canvas.repaint(); });
    }
    std::printf("500 marks on a 3840 x 2160 picture, offscreen; each step ends with the repaint it causes\n");
    for (const qreal zoom : { 0.5, 1.0 }) {
        Desk desk(zoom);
        desk.canvas.setTool(EditorCanvas::Tool::Select);
        desk.send(QEvent::MouseButtonPress, { 1000, 1075 }, Qt::LeftButton);
        report("a mark moved by a pointer step", zoom, 300, [&desk](int i) {
            desk.send(QEvent::MouseMove, { 1000.0 + i, 1075 }, Qt::LeftButton);
        });
        desk.send(QEvent::MouseButtonRelease, { 1300, 1075 }, Qt::NoButton);
        desk.canvas.setTool(EditorCanvas::Tool::Pen);
        desk.send(QEvent::MouseButtonPress, { 500, 500 }, Qt::LeftButton);
        report("a pen point added", zoom, 300, [&desk](int i) {
            desk.send(QEvent::MouseMove, { 500.0 + i, 500.0 + (i % 40) }, Qt::LeftButton);
        });
        desk.send(QEvent::MouseButtonRelease, { 800, 500 }, Qt::NoButton);
        report("the whole canvas repainted", zoom, 30, [&desk](int) { desk.canvas.repaint(); });
    }
    return 0;
}
