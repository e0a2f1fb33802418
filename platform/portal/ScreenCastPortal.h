#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

// The desktop portal's screen cast (org.freedesktop.portal.ScreenCast): a session that streams one monitor
// through PipeWire. The desktop asks the user which monitor, unless a restore token it gave before still
// holds. The session ends with this object, or when the desktop ends it.
class ScreenCastPortal final : public QObject
{
    Q_OBJECT
public:
    struct Stream
    {
        quint32 node = 0;
        // The monitor in the desktop's layout; empty when the desktop did not say.
        QRect area;
        // The PipeWire connection, for the caller to take.
        int pipeWireFd = -1;
        QString restoreToken;
    };

    static bool available();
    // The cursor_mode to ask for, out of the modes the desktop offers (a bit mask; 0 when unknown).
    static uint pointerMode(uint offered, bool pointer);

    ScreenCastPortal();
    ~ScreenCastPortal() override;

    // Starts a session streaming one monitor, with the pointer drawn in or not. Empty, with `error`, when
    // the portal is absent, refuses or does not answer within `timeoutMs` per step; empty with `error` empty
    // when the user cancelled. A token the desktop no longer takes is dropped and the user asked once more.
    // Runs the event loop meanwhile.
    std::optional<Stream> start(const QString& restoreToken, bool pointer, int timeoutMs, QString* error);
    // Ends the session; nothing when there is none.
    void close();

signals:
    // The desktop ended the session by itself.
    void closedByDesktop();

private slots:
    void onClosed();

private:
    uint offeredPointerModes() const;
    std::optional<Stream> startOnce(
        const QString& restoreToken, bool pointer, int timeoutMs, QString* error, bool* tokenRefused);
    // One step that the portal answers through a request; the answer's results, or empty with `error`
    // (empty when the user cancelled).
    std::optional<QVariantMap> ask(const QString& method, const QVariantList& arguments, QVariantMap options,
        int timeoutMs, QString* error);

    QDBusConnection m_bus;
    QString m_session;
};
