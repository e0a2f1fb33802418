// Feeds arbitrary bytes to the image store's request reader, split into packets as the input's first byte
// says. A request must read the same however it is split; what it reads must be pieces of what was sent;
// and it is complete only when its body is exactly the length its head declared, all of it taken.

#include "store/HttpRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 MaxBody = 4096;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameHead(const RequestHead& a, const RequestHead& b)
{
    return a.method == b.method && a.target == b.target && a.headers == b.headers;
}

// What a head that was read says must come from the bytes before its blank line.
void checkPieces(const RequestHead& head, const QByteArray& headBytes)
{
    check(!head.method.isEmpty() && headBytes.contains(head.method + ' '));
    check(!head.target.isEmpty() && headBytes.contains(' ' + head.target + ' '));
    for (const auto& [name, value] : head.headers) {
        check(!name.isEmpty() && !name.contains(':') && headBytes.contains(name));
        check(headBytes.contains(value));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int step = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    RequestReader whole(MaxBody);
    whole.feed(input);
    RequestReader split(MaxBody);
    for (qsizetype at = 0, packet = 1; at < input.size(); at += packet) {
        packet = 1 + (at * 7 + step) % (step % 32 + 1);
        split.feed(QByteArrayView(input).sliced(at, std::min(packet, input.size() - at)));
    }

    using State = RequestReader::State;
    const State state = whole.state();
    check(split.state() == state && split.status() == whole.status());
    const qsizetype headEnd = input.indexOf("\r\n\r\n");
    switch (state) {
    case State::Head:
        check(headEnd < 0 && input.size() <= RequestReader::MaxHeadSize + 3);
        break;
    case State::Refused:
        check(
            whole.status() == 400 || whole.status() == 411 || whole.status() == 413 || whole.status() == 431);
        break;
    case State::Body:
    case State::Complete:
        check(headEnd >= 0 && headEnd <= RequestReader::MaxHeadSize);
        check(sameHead(whole.head(), split.head()) && whole.contentLength() == split.contentLength());
        checkPieces(whole.head(), input.left(headEnd));
        check(whole.contentLength() >= 0 && whole.contentLength() <= MaxBody);
        check(whole.head().method == "POST" || whole.contentLength() == 0);
        break;
    }
    if (state == State::Complete) {
        // Taken whole: the body is the rest of the input, to its last byte, and no more than declared.
        check(whole.body() == input.mid(headEnd + 4) && split.body() == whole.body());
        check(whole.body().size() == whole.contentLength());
        // A byte more would be a body longer than its length.
        check(whole.feed("x") == State::Refused && whole.status() == 400);
    }
    return 0;
}
