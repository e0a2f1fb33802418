#pragma once

// The tests' own window that scrolls (scrolled-page), and the check of a picture joined from it.

#include "Pictures.h"

#include <QImage>
#include <QProcess>
#include <QRect>

#include <optional>

inline const QString PageProgram = QStringLiteral(LUMETRA_BINARY_DIR "/tests/scrolled-page");

// The test window, started and shown: where its page is on the desktop.
struct Page
{
    QProcess process;
    QRect view;

    bool start(const QStringList& options, const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.start(PageProgram, options);
        if (!process.waitForStarted() || !process.waitForReadyRead(20000))
            return false;
        const QStringList words = QString::fromLatin1(process.readLine()).split(u' ');
        if (words.size() != 5 || words[0] != QLatin1String("ready"))
            return false;
        view = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        return true;
    }
    void scroll(int rows) { process.write(QStringLiteral("scroll %1\n").arg(rows).toLatin1()); }
    ~Page()
    {
        process.kill();
        process.waitForFinished();
    }
};

// Checks that the header, the page's first `rows` rows (-1: as many as there are before the footer) and the
// footer are in a joined picture once each, whole and in order; the reason when not.
inline QString checkJoined(const QImage& joined, const QImage& page, int rows, bool footer)
{
    const int width = joined.width();
    const QImage header = Pictures::noise(1000, 60, 11);
    const std::optional<QPoint> at
        = Pictures::findIn(joined.copy(0, 0, width, 120), header.copy(0, 0, 200, 60));
    if (!at)
        return QStringLiteral("no header in the picture");
    if (joined.copy(at->x(), at->y(), 1000, 60) != header)
        return QStringLiteral("the header is not whole");
    const int top = at->y() + 60;
    const QImage tail = Pictures::noise(1000, 40, 12);
    // As many rows as it got to: up to the footer's first row.
    const bool counted = rows < 0;
    for (int row = top; rows < 0 && row < joined.height(); ++row) {
        if (joined.copy(at->x(), row, 1000, 1) == tail.copy(0, 0, 1000, 1))
            rows = row - top;
    }
    if (counted && rows <= 600)
        return QStringLiteral("only %1 rows of the page").arg(rows);
    if (joined.height() < top + rows)
        return QStringLiteral("%1 rows, fewer than the page's %2 below the header")
            .arg(joined.height())
            .arg(rows);
    for (int row = 0; row < rows; ++row) {
        if (joined.copy(at->x(), top + row, 1000, 1) != page.copy(0, row, 1000, 1))
            return QStringLiteral("the page's row %1 differs").arg(row);
    }
    if (!footer)
        return {};
    if (joined.copy(at->x(), top + rows, 1000, 40) != tail)
        return QStringLiteral("no footer right below the page's row %1").arg(rows);
    // Below the footer only the window's frame, as above the header.
    const int below = joined.height() - (top + rows + 40);
    if (below < 0 || below > at->y())
        return QStringLiteral("%1 rows below the footer").arg(below);
    return {};
}
