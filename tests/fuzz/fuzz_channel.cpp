// Feeds arbitrary byte streams to the command socket's request parser, in pieces of random sizes. However the
// bytes are cut, the parser must come to the same result, and that result must be what the framing rules
// make of the whole stream: a text never longer than the limit, a complete request exactly its own bytes.
//
// Input: one byte for the text limit (below 128: that many bytes, else the program's limit), one byte that
// seeds the piece sizes, then the stream.

#include "FuzzCheck.h"
#include "platform/InstanceProtocol.h"
#include "platform/unixsocket/RequestParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using State = RequestParser::State;

struct Outcome
{
    State state = State::NeedMore;
    quint32 message = 0;
    quint32 param = 0;
    QString text;
    std::size_t consumed = 0;
};

// The request counts only once complete.
bool same(const Outcome& a, const Outcome& b)
{
    if (a.state != b.state)
        return false;
    return a.state != State::Complete
        || (a.message == b.message && a.param == b.param && a.text == b.text && a.consumed == b.consumed);
}

quint32 le32(const std::uint8_t* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The framing rules applied to the whole stream at once, written plainly as the reference.
Outcome expected(const std::uint8_t* data, std::size_t size, std::size_t maxText)
{
    Outcome out;
    if (size < InstanceProtocol::HeaderBytes)
        return out;
    out.message = le32(data);
    out.param = le32(data + 4);
    if (out.message == InstanceProtocol::ProgramMessage) {
        out.state = State::Complete;
        out.consumed = InstanceProtocol::HeaderBytes;
        return out;
    }
    if (out.message != InstanceProtocol::CommandMessage) {
        out.state = State::Refused;
        return out;
    }
    for (std::size_t at = InstanceProtocol::HeaderBytes; at + 1 < size; at += 2) {
        const std::size_t textBytes = at - InstanceProtocol::HeaderBytes;
        if (data[at] == 0 && data[at + 1] == 0) {
            out.state = State::Complete;
            out.consumed = at + 2;
            for (std::size_t i = InstanceProtocol::HeaderBytes; i < at; i += 2)
                out.text.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
            return out;
        }
        if (textBytes + 2 > maxText) {
            out.state = State::Refused;
            return out;
        }
    }
    return out;
}

Outcome parse(const std::uint8_t* data, std::size_t size, std::size_t maxText, unsigned cutSeed)
{
    RequestParser parser(maxText);
    std::minstd_rand cuts(cutSeed + 1);
    std::size_t at = 0;
    while (at < size) {
        // Mostly small pieces, now and then a large one; seed 0 feeds everything at once.
        std::size_t piece = cutSeed == 0 ? size : 1 + cuts() % (cuts() % 8 == 0 ? 4096 : 9);
        piece = std::min(piece, size - at);
        parser.feed(reinterpret_cast<const char*>(data + at), piece);
        at += piece;
    }
    Outcome out;
    out.state = parser.state();
    if (out.state == State::Complete) {
        out.message = parser.request().message;
        out.param = parser.request().param;
        out.text = parser.request().text;
        out.consumed = parser.consumed();
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t maxText = data[0] < 128 ? data[0] : InstanceProtocol::MaxTextBytes;
    const unsigned cutSeed = data[1];
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;

    const Outcome reference = expected(stream, length, maxText);
    const Outcome whole = parse(stream, length, maxText, 0);
    const Outcome pieces = parse(stream, length, maxText, cutSeed);
    check(same(whole, reference), "the stream at once is read as the framing rules say");
    check(same(pieces, reference), "the stream in pieces is read as at once");
    if (whole.state == State::Complete) {
        check(std::size_t(whole.text.size()) * 2 <= maxText, "the text is within the limit");
        check(whole.consumed <= length, "the request lies within the stream");
        const std::size_t own = whole.message == InstanceProtocol::CommandMessage
            ? InstanceProtocol::HeaderBytes + 2 * std::size_t(whole.text.size()) + 2
            : InstanceProtocol::HeaderBytes;
        check(whole.consumed == own, "a complete request takes exactly its own bytes");
    }
    return 0;
}
