// Feeds what an encoder might print, and what it might leave as its file, to the readers of both: they
// must never crash, read out of bounds or loop, and what they take must come from their input.

#include "recording/EncoderOutput.h"

#include <QBuffer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // A time is read from after "time=" (in any case) up to a blank: a piece of the line, without a blank.
    const QString time = progressTime(text);
    check(time.isEmpty()
        || (text.contains(QLatin1String("time=") + time, Qt::CaseInsensitive) && !time.contains(u' ')));

    // A source is one word of one line of the listing.
    const QString source = parseSources(text);
    check(source.isEmpty() || (text.contains(source) && !source.contains(u' ') && !source.contains(u'\n')));

    // A system error text is the line's end.
    if (endsInSystemError(text))
        check(text.contains(QLatin1String(": ")));

    // The file reader walks boxes of any size the bytes claim, without trusting them.
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    if (isPlayableMp4(file))
        check(bytes.contains("moov") && bytes.contains("mdat"));
    return 0;
}
