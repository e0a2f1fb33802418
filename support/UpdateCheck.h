#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <thread>

class HttpClient;
class QRandomGenerator;

// The id of this installation, made once and kept in the maker's settings ("QUID"); empty when the store
// cannot be read or written.
QString installationId();
// A new id: 8 hexadecimal digits, the date as yymmdd, 4 hexadecimal digits, the time as hhnnss and 8 more
// hexadecimal digits, 32 characters.
QString newInstallationId(QRandomGenerator& random, const QDateTime& now = QDateTime::currentDateTime());

// What an update-check reply asks for, read by delimiters: the first occurrence of each key, found
// without regard to letter case; a key with a blank before its colon is not found.
struct UpdateReply
{
    QString update; // download address: asks the question
    QString notify; // address behind the red status bar
    QString style; // "hold" adds a check box to the question, "note" a link
    QString text; // the check box's or link's caption
    QString flag; // "stayontop" keeps the question on top
    QString url; // the link's address
};
UpdateReply readUpdateReply(const QString& reply);

// The address the update check asks: LUMETRA_UPDATE_URL, else "update_url" in the settings, followed by
// "/api.init.php". Invalid (no check) when neither is set or the chosen one is not https.
QUrl updateEndpoint();

// Asks the update endpoint once per start, on a worker thread, whether there is a newer version or a notice.
// Quitting ends it at once, silently, whatever it is doing: destroying the object never waits on the
// network.
class UpdateCheck final : public QObject
{
    Q_OBJECT

public:
    UpdateCheck(HttpClient& http, QUrl endpoint, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Up to six attempts, ten seconds apart; `replied` follows on this object's thread. Call once.
    void start();
    // Tells the endpoint that the user wants no more questions for now; nobody waits for the answer, not
    // even a program that ends at once.
    void sendHoldNotice();

    static constexpr int Attempts = 6;

signals:
    // The first complete reply, decoded as UTF-8 whatever its status; empty when every attempt failed.
    void replied(const QString& reply);

private:
    HttpClient& m_http;
    const QUrl m_endpoint;
    const std::chrono::milliseconds m_interval;
    const QString m_caFile;
    QByteArray m_version;
    // Last, so that it is stopped before anything it uses goes.
    std::jthread m_worker;
};
