#include "RequestParser.h"

RequestParser::RequestParser(std::size_t maxTextBytes) : m_maxTextBytes(maxTextBytes) { }

RequestParser::State RequestParser::feed(const char* data, std::size_t size)
{
    const auto bytes = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size && m_state == State::NeedMore; ++i)
        take(bytes[i]);
    return m_state;
}

// One byte at a time, so that no state but the position depends on where a piece ended.
void RequestParser::take(unsigned char byte)
{
    const std::size_t at = m_consumed++;
    if (at < InstanceProtocol::HeaderBytes)
        takeHeader(byte);
    else if ((at - InstanceProtocol::HeaderBytes) % 2 == 0)
        m_lowByte = byte;
    else
        takeTextUnit(char16_t(m_lowByte | byte << 8));
}

void RequestParser::takeHeader(unsigned char byte)
{
    const std::size_t at = m_consumed - 1;
    quint32& word = at < 4 ? m_request.message : m_request.param;
    word |= quint32(byte) << (8 * (at % 4));
    if (m_consumed < InstanceProtocol::HeaderBytes)
        return;
    if (m_request.message == InstanceProtocol::ProgramMessage)
        m_state = State::Complete;
    else if (m_request.message != InstanceProtocol::CommandMessage)
        m_state = State::Refused;
}

void RequestParser::takeTextUnit(char16_t unit)
{
    // The text ends at its first NUL unit.
    if (unit == 0) {
        m_state = State::Complete;
        return;
    }
    // Refused as soon as the text outgrows the limit, before the rest is read.
    if (std::size_t(m_request.text.size() + 1) * 2 > m_maxTextBytes) {
        m_state = State::Refused;
        return;
    }
    m_request.text.append(QChar(unit));
}
