#include "EncoderOutput.h"

#include "support/TextExtraction.h"

#include <QIODevice>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <locale.h>

bool endsInSystemError(const QString& line)
{
    static const QStringList errors = [] {
        QStringList texts;
        const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        for (int code = 1; code < 134 && c; ++code)
            texts.append(QString::fromLocal8Bit(::strerror_l(code, c)));
        if (c)
            ::freelocale(c);
        return texts;
    }();
    return std::any_of(errors.begin(), errors.end(),
        [&line](const QString& error) { return line.endsWith(QLatin1String(": ") + error); });
}

QString progressTime(const QString& line)
{
    return extractBetween(line, QStringLiteral("time="), QStringLiteral(" "));
}

QString parseSources(const QString& listing)
{
    // "* name [description] (type)" marks the default source; the others start with two blanks.
    QString first;
    const QStringList lines = listing.split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("* ")))
            return line.mid(2).section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (first.isEmpty() && line.startsWith(QLatin1String("  ")))
            first = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
    }
    return first;
}

bool isPlayableMp4(QIODevice& file)
{
    const qint64 size = file.size();
    bool index = false, media = false;
    qint64 at = 0;
    // The top-level boxes: 32-bit size and type, a 64-bit size after them when the first is 1. A box that
    // runs past the end was cut off and counts for nothing.
    while (at + 8 <= size && !(index && media)) {
        if (!file.seek(at))
            return false;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return false;
        quint64 boxSize = qFromBigEndian<quint32>(header.constData());
        if (boxSize == 1) {
            if (header.size() < 16)
                return false;
            boxSize = qFromBigEndian<quint64>(header.constData() + 8);
        }
        if (boxSize < 8 || boxSize > quint64(size - at))
            return false;
        const QByteArray type = header.mid(4, 4);
        index = index || type == "moov";
        media = media || (type == "mdat" && boxSize > 16);
        at += qint64(boxSize);
    }
    return index && media;
}

bool isPlayableMatroska(QIODevice& file)
{
    if (!file.seek(0) || file.read(4) != QByteArray("\x1A\x45\xDF\xA3", 4))
        return false;
    // A cluster's identifier within the first megabyte: the header and the first second of frames.
    return file.seek(0) && file.read(1024 * 1024).contains(QByteArray("\x1F\x43\xB6\x75", 4));
}

bool isPlayableGif(QIODevice& file)
{
    const qint64 size = file.size();
    if (size < 32 || !file.seek(0) || file.read(6) != "GIF89a" || !file.seek(size - 1))
        return false;
    // The trailer, and an image descriptor after the header's colour table.
    return file.read(1) == ";" && file.seek(0) && file.read(64 * 1024).contains(',');
}
