#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct InstanceRequest
{
    quint32 message = 0;
    quint32 param = 0; // wParam of WM_USER, dwData of WM_COPYDATA
    QString text; // WM_COPYDATA only: the text up to its NUL
};

// The answer to one request, sent once: at once, or later when the request has been carried out. One
// never sent is 0 when it goes.
class InstanceReply
{
public:
    using Sender = std::function<void(qint32 value, const QByteArray& text)>;

    explicit InstanceReply(Sender sender) : m_sender(std::move(sender)) { }
    InstanceReply(InstanceReply&& other) noexcept : m_sender(std::exchange(other.m_sender, nullptr)) { }
    InstanceReply& operator=(InstanceReply&&) = delete;
    InstanceReply(const InstanceReply&) = delete;
    ~InstanceReply() { send(0); }

    // `text` follows the 32-bit value, for a request that asked for one.
    void send(qint32 value, const QByteArray& text = {})
    {
        if (const Sender sender = std::exchange(m_sender, nullptr))
            sender(value, text);
    }
    bool sent() const { return !m_sender; }

private:
    Sender m_sender;
};

// Gets each request on the user-interface thread, with the reply to send when it has been carried out.
using InstanceHandler = std::function<void(const InstanceRequest&, std::shared_ptr<InstanceReply>)>;

// The running copy's end of the command channel.
class InstanceChannel
{
public:
    virtual ~InstanceChannel() = default;
    // False when the channel cannot be opened; the program then runs without external commands.
    virtual bool listen(InstanceHandler handler) = 0;
    // Other copies no longer find this one.
    virtual void close() = 0;
};
