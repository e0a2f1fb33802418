#pragma once

#include "platform/InstanceChannel.h"
#include "platform/InstanceProtocol.h"

#include <cstddef>

// Reads one request of the command channel from the bytes a client sends, in pieces as they arrive. It
// knows nothing of sockets, so that the framing can be tried on its own; however the bytes are cut, the
// result is the same.
class RequestParser
{
public:
    enum class State { NeedMore, Complete, Refused };

    // `maxTextBytes`: the longest text, in bytes without its NUL, that a command message may carry.
    explicit RequestParser(std::size_t maxTextBytes = InstanceProtocol::MaxTextBytes);

    // Takes the next bytes up to the end of the request; what follows a complete or refused request is
    // left unread.
    State feed(const char* data, std::size_t size);

    State state() const { return m_state; }
    // Whether any byte has arrived: a client that sends nothing was only looking for the running copy.
    bool started() const { return m_consumed > 0; }
    // Valid once complete.
    const InstanceRequest& request() const { return m_request; }
    // The bytes taken; once complete, exactly the request's: the header, and for a command message the
    // text and its NUL.
    std::size_t consumed() const { return m_consumed; }

private:
    void take(unsigned char byte);
    void takeHeader(unsigned char byte);
    void takeTextUnit(char16_t unit);

    std::size_t m_maxTextBytes;
    State m_state = State::NeedMore;
    InstanceRequest m_request;
    std::size_t m_consumed = 0;
    unsigned char m_lowByte = 0;
};
