#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QObject>
#include <QVariantMap>

// One request to the desktop portal (org.freedesktop.portal.Request): its answer comes as a signal on an
// object path that follows from our bus name and a token of ours, so it is listened for before the call
// goes out, and waited for with the event loop running.
class PortalRequest final : public QObject
{
    Q_OBJECT
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
    enum Code : uint { Answered = 0, Cancelled = 1, Failed = 2, NotAnswered = 3, PortalGone = 4 };

    // Whether the session's portal offers `interface` (as "org.freedesktop.portal.Screenshot").
    static bool offers(const QString& interface);

    explicit PortalRequest(QDBusConnection bus);
    ~PortalRequest() override;

    // The token that the call's options carry as "handle_token".
    QString token() const { return m_token; }
    // Sends `call` and waits at most `timeoutMs` for its answer. False, with `error`, when the portal turned
    // the call itself down; true otherwise, with the answer's code (NotAnswered when none came, PortalGone
    // when the portal left the bus first: it crashed or was ended).
    bool send(const QDBusMessage& call, int timeoutMs, QString* error);
    Code code() const { return m_code; }
    // Whether the user's answer came and was yes; else `error` says why, or is empty when the user cancelled.
    // `failure` is what a refusal by the desktop means here.
    bool answered(QString* error, const QString& failure) const;
    QVariantMap results() const { return m_results; }

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onPortalGone();

private:
    QDBusConnection m_bus;
    QString m_token;
    QString m_path;
    Code m_code = NotAnswered;
    QVariantMap m_results;
    QEventLoop m_loop;
};
