#include "RequestParser.h"

namespace {

quint32 readU32(const QByteArray& bytes, int offset)
{
    const auto p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

} // namespace

RequestParser::RequestParser(std::size_t maxTextBytes) : m_maxTextBytes(maxTextBytes) { }

RequestParser::State RequestParser::feed(const char* data, std::size_t size)
{
    if (m_state != State::NeedMore || size == 0)
        return m_state;
    m_started = true;
    m_buffer.append(data, qsizetype(size));
    if (std::size_t(m_buffer.size()) > InstanceProtocol::HeaderBytes + m_maxTextBytes + 2)
        m_state = State::Refused;
    else
        m_state = evaluate();
    return m_state;
}

RequestParser::State RequestParser::evaluate()
{
    const QByteArray& bytes = m_buffer;
    if (std::size_t(bytes.size()) < InstanceProtocol::HeaderBytes)
        return State::NeedMore;
    m_request.message = readU32(bytes, 0);
    m_request.param = readU32(bytes, 4);
    if (m_request.message == InstanceProtocol::ProgramMessage) {
        m_consumed = InstanceProtocol::HeaderBytes;
        return State::Complete;
    }
    if (m_request.message != InstanceProtocol::CommandMessage)
        return State::Refused;
    // The text ends at its first NUL unit; anything after it is ignored.
    int end = -1;
    for (int i = int(InstanceProtocol::HeaderBytes); i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            end = i;
            break;
        }
    }
    if (end < 0) {
        if (std::size_t(bytes.size()) - InstanceProtocol::HeaderBytes < m_maxTextBytes)
            return State::NeedMore;
        return State::Refused;
    }
    const int units = (end - int(InstanceProtocol::HeaderBytes)) / 2;
    m_request.text.resize(units);
    for (int i = 0; i < units; ++i) {
        const auto p
            = reinterpret_cast<const uchar*>(bytes.constData()) + InstanceProtocol::HeaderBytes + 2 * i;
        m_request.text[i] = QChar(char16_t(p[0] | (p[1] << 8)));
    }
    m_consumed = std::size_t(end) + 2;
    return State::Complete;
}
