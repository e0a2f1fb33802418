#pragma once

#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"

#include <QByteArray>
#include <cstddef>

// Reads one request of the command channel from the bytes a client sends, in pieces as they arrive. It
// knows nothing of sockets, so that the framing can be tried on its own.
class RequestParser
{
public:
    enum class State { NeedMore, Complete, Refused };

    // `maxTextBytes`: the longest text, in bytes without its NUL, that a command message may carry.
    explicit RequestParser(std::size_t maxTextBytes = InstanceProtocol::MaxTextBytes);

    // Takes the next bytes; once the request is complete or refused, further bytes change nothing.
    State feed(const char* data, std::size_t size);

    State state() const { return m_state; }
    // Whether any byte has arrived: a client that sends nothing was only looking for the running copy.
    bool started() const { return m_started; }
    // Valid once complete.
    const InstanceRequest& request() const { return m_request; }
    // Once complete, the request's own bytes: the header, and for a command message the text and its NUL.
    std::size_t consumed() const { return m_consumed; }

private:
    State evaluate();

    std::size_t m_maxTextBytes;
    QByteArray m_buffer;
    State m_state = State::NeedMore;
    bool m_started = false;
    InstanceRequest m_request;
    std::size_t m_consumed = 0;
};
