// Feeds servers' replies to the readers of the image store's answer and of the update check's answer.
// An upload's address must be one the program may hand to the desktop, as the desktop will see it; every
// field of an update reply must come from the reply. Replies made by a JSON writer must be read back as
// written, but for the reading by delimiters: a value ending in a backslash hides its closing quote, and
// the info object ends at its first closing brace.
//
// Input: one byte that picks raw bytes as the reply (even) or values for a reply made by Qt's JSON writer
// (odd), then those bytes or values.

#include "FuzzCheck.h"
#include "sharing/Upload.h"
#include "support/ShellHelpers.h"
#include "support/TextExtraction.h"
#include "support/UpdateCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// What the desktop is given when the program opens an address: it must be a web address.
bool opensAsWebAddress(const QString& address)
{
    const QUrl opened = QUrl::fromUserInput(address);
    const QString scheme = opened.scheme().toLower();
    return opened.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !opened.host().isEmpty();
}

QString uploadAddress(const QByteArray& reply)
{
    const QString address = uploadReplyAddress(200, reply);
    // The upload's own check is all that stands before the address is opened.
    check(address.isEmpty() || opensAsWebAddress(address), "an upload's address opens as a web address");
    check(
        address.isEmpty() || reply.contains(R"("status":"success")"), "an address needs the success marker");
    check(uploadReplyAddress(201, reply).isEmpty(), "only a 200 reply has an address");
    return address;
}

QList<QString> fieldsOf(const UpdateReply& read)
{
    return { read.update, read.notify, read.style, read.text, read.flag, read.url };
}

void checkRawUpdate(const QString& reply)
{
    const UpdateReply read = readUpdateReply(reply);
    const QString lower = reply.toLower();
    const bool hasInfo = lower.contains(QLatin1String(R"("info":{)"));
    const QList<QString> fields = fieldsOf(read);
    const char* keys[] = { "update", "notify", "style", "text", "flag", "url" };
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = QStringLiteral("\"%1\":\"").arg(QLatin1String(keys[i]));
        check(fields[i].isEmpty() || (lower.contains(key) && (i < 2 || hasInfo)), "a field needs its key");
        check(fields[i].size() <= reply.size(), "a field is no longer than the reply");
        if (!reply.contains(QLatin1Char('\\')))
            check(reply.contains(fields[i]), "a field without escapes is a piece of the reply");
        // Addresses from a reply are opened only when isWebAddress accepts them.
        check(!isWebAddress(fields[i]) || opensAsWebAddress(fields[i]), "an accepted address opens as one");
    }
    // The keys' first occurrences stay first, and no position counts.
    const UpdateReply padded = readUpdateReply(QStringLiteral("  ") + reply + QStringLiteral(" \r\n"));
    check(fieldsOf(padded) == fields, "blanks around the reply change nothing");
}

void checkRaw(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    uploadAddress(bytes);
    checkRawUpdate(QString::fromUtf8(bytes));
}

// Whether the reading by delimiters can return the value as written.
bool readable(const QString& value, bool inInfo)
{
    return !value.endsWith(QLatin1Char('\\')) && !(inInfo && value.contains(QLatin1Char('}')));
}

void checkWritten(FuzzedDataProvider& values)
{
    const auto next = [&values] { return QString::fromUtf8(values.ConsumeRandomLengthString(200)); };
    QString address = next();
    if (values.ConsumeBool())
        address.prepend(QLatin1String("https://img.example/"));
    const QByteArray upload = QJsonDocument(
        QJsonObject { { QStringLiteral("status"), QStringLiteral("success") },
            { QStringLiteral("url"),
                address } }).toJson(QJsonDocument::Compact);
    const QString read = uploadAddress(upload);
    check(read.isEmpty() || read == address || !readable(address, false),
        "an upload's address is read as written");
    if (readable(address, false) && isWebAddress(address) && address == address.trimmed())
        check(read == address, "a web address is not lost");

    const QString update = next(), notify = next();
    const QStringList info = { next(), next(), next(), next() }; // style, text, flag, url
    const QJsonObject infoObject { { QStringLiteral("style"), info[0] }, { QStringLiteral("text"), info[1] },
        { QStringLiteral("flag"), info[2] }, { QStringLiteral("url"), info[3] } };
    const QByteArray reply = QJsonDocument(
        QJsonObject { { QStringLiteral("update"), update }, { QStringLiteral("notify"), notify },
            { QStringLiteral("info"),
                infoObject } }).toJson(QJsonDocument::Compact);
    const QList<QString> fields = fieldsOf(readUpdateReply(QString::fromUtf8(reply)));
    const QList<QString> written = { update, notify, info[0], info[1], info[2], info[3] };
    bool infoReadable = true;
    for (const QString& value : info)
        infoReadable = infoReadable && readable(value, true);
    for (int i = 0; i < fields.size(); ++i) {
        if (i < 2 ? readable(written[i], false) : infoReadable)
            check(fields[i] == written[i], "an update reply's field is read as written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0) {
        checkRaw(data + 1, size - 1);
    } else {
        FuzzedDataProvider values(data + 1, size - 1);
        checkWritten(values);
    }
    return 0;
}
