// A window that scrolls, for the scrolling capture's tests and benchmark: a fixed header (60 rows), a long
// page of known text (Pictures::document, 1000 pixels wide) in a scroll area, and a fixed footer (40 rows).
// Options: --height N (the page's rows, 4000 by default), --loop (turned on at the bottom, the wheel brings
// the page back to its top, as an endless feed does), --video (the page changes all the time), --sideways
// (the wheel scrolls the page sideways only). Lines on standard input: "scroll N" moves the page N rows,
// "quit" ends. Once shown it prints "ready X Y W H", the page's visible rectangle on the desktop.

#include "Pictures.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int Width = 1000;

class Page final : public QWidget
{
public:
    explicit Page(QImage picture) : m_picture(std::move(picture)) { setFixedSize(m_picture.size()); }
    void scramble(quint32 seed) { m_picture = Pictures::noise(width(), 1200, seed).scaled(size()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect().topLeft(), m_picture, event->rect());
    }

private:
    QImage m_picture;
};

class Area final : public QScrollArea
{
public:
    bool loop = false;
    bool sideways = false;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
        // A feed that starts over: back to the top, the rest of that turn of the wheel spent reloading.
        if (loop && m_reloading.isValid() && m_reloading.elapsed() < 300)
            return;
        if (loop && event->angleDelta().y() < 0 && bar->value() == bar->maximum()) {
            bar->setValue(0);
            m_reloading.start();
            return;
        }
        if (sideways) {
            bar->setValue(bar->value() - event->angleDelta().y() / 2);
            return;
        }
        QScrollArea::wheelEvent(event);
    }

private:
    QElapsedTimer m_reloading;
};

// A fixed band: the picture on the left, grey beside the scroll bar.
QLabel* bandOf(const QImage& picture, int width)
{
    QImage band(width, picture.height(), QImage::Format_RGB32);
    band.fill(Qt::lightGray);
    QPainter(&band).drawImage(0, 0, picture);
    auto label = new QLabel;
    label->setPixmap(QPixmap::fromImage(band));
    label->setFixedSize(band.size());
    return label;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int at = arguments.indexOf(QStringLiteral("--height"));
    const int height = at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : 4000;
    const bool sideways = arguments.contains(QStringLiteral("--sideways"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Scrolled page"));
    auto column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto area = new Area;
    area->loop = arguments.contains(QStringLiteral("--loop"));
    area->sideways = sideways;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto page = new Page(Pictures::document(sideways ? Width * 3 : Width, height));
    area->setWidget(page);
    area->setFixedSize(Width + area->verticalScrollBar()->sizeHint().width(), 600);
    column->addWidget(bandOf(Pictures::noise(Width, 60, 11), area->width()));
    column->addWidget(area);
    column->addWidget(bandOf(Pictures::noise(Width, 40, 12), area->width()));
    window.setFixedSize(window.sizeHint());

    QTimer scrambling;
    if (arguments.contains(QStringLiteral("--video"))) {
        QObject::connect(&scrambling, &QTimer::timeout, page, [page] {
            static quint32 seed = 100;
            page->scramble(++seed);
            page->update();
        });
        scrambling.start(40);
    }

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [area, &application] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            application.quit();
            return;
        }
        if (line.rfind("scroll ", 0) == 0) {
            QScrollBar* bar = area->verticalScrollBar();
            bar->setValue(bar->value() + std::stoi(line.substr(7)));
        }
    });

    window.move(40, 40);
    window.show();
    QTimer::singleShot(500, &window, [area] {
        const QPoint origin = area->viewport()->mapToGlobal(QPoint());
        std::printf("ready %d %d %d %d\n", origin.x(), origin.y(), area->viewport()->width(),
            area->viewport()->height());
        std::fflush(stdout);
    });
    return application.exec();
}
