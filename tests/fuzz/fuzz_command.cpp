// Feeds arbitrary texts to the reader of the command messages' JSON. Only the known commands may ever be
// recognised, and only from a text that names them; blanks around the JSON must not change what it asks for.
//
// Input: one byte whose lowest bit says how the rest is decoded (UTF-16LE as on the socket, else UTF-8).

#include "FuzzCheck.h"
#include "app/RemoteCommand.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString decode(const std::uint8_t* data, std::size_t size, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
    return text;
}

const char* nameOf(RemoteCommand::Kind command)
{
    switch (command) {
    case RemoteCommand::Kind::Capture:
        return "capture";
    case RemoteCommand::Kind::About:
        return "about";
    case RemoteCommand::Kind::None:
        break;
    }
    return nullptr;
}

// The escapes of JSON strings read as Qt's reader reads them: \uXXXX and the control letters as JSON has
// them, any other escaped character as itself (a leniency of that reader). Undecodable \u stays as it is.
QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out.append(text[i]);
            continue;
        }
        const char16_t next = text[++i].unicode();
        const QString digits = text.mid(i + 1, 4);
        const bool hex = next == u'u' && digits.size() == 4
            && std::all_of(digits.begin(), digits.end(),
                [](QChar c) { return QStringLiteral("0123456789abcdefABCDEF").contains(c); });
        if (hex) {
            out.append(QChar(char16_t(digits.toUInt(nullptr, 16))));
            i += 4;
            continue;
        }
        const QString controls = QStringLiteral("b\bf\fn\nr\rt\t");
        const qsizetype at = controls.indexOf(QChar(next));
        out.append(at >= 0 && at % 2 == 0 ? controls[at + 1] : QChar(next));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString text = decode(data + 1, size - 1, data[0] & 1);
    const RemoteCommand parsed = parseRemoteCommand(text);
    const RemoteCommand::Kind command = parsed.kind;
    check(command == RemoteCommand::Kind::None || nameOf(command), "only a known command is recognised");
    const RemoteCommand blanked
        = parseRemoteCommand(QStringLiteral(" \t\r\n") + text + QStringLiteral("\n "));
    check(blanked.kind == command && blanked.error == parsed.error, "blanks around the JSON change nothing");
    if (command == RemoteCommand::Kind::None)
        return 0;
    // A capture's options are read or refused, never half: a refusal says why, a delay is within its range.
    check(
        !parsed.capture.delay || (parsed.capture.delay->count() >= 0 && parsed.capture.delay <= LongestDelay),
        "a delay is never outside its range");
    check(parsed.capture.path.isEmpty() || parsed.capture.path.startsWith(QLatin1Char('/')),
        "a path is always absolute");
    // JSON may spell any character as an escape: the name must be in the text once those are read.
    const QString plain = unescaped(text);
    check(plain.contains(QLatin1String("command")), "a recognised text has a member named command");
    check(plain.contains(QLatin1String(nameOf(command))), "a recognised command's name is in the text");
    return 0;
}
