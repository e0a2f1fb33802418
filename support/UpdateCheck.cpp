#include "UpdateCheck.h"

#include "SettingsStore.h"
#include "ShellHelpers.h"
#include "TextExtraction.h"
#include "Translation.h"
#include "platform/HttpClient.h"

#include <QRandomGenerator>
#include <QSettings>

#include <condition_variable>
#include <mutex>

namespace {

const QString InitPath = QStringLiteral("/api.init.php");
constexpr std::chrono::milliseconds AttemptInterval { 10000 };

// The pause between attempts; tests shorten it with LUMETRA_UPDATE_INTERVAL_MS.
std::chrono::milliseconds attemptInterval()
{
    bool ok = false;
    const int chosen = qEnvironmentVariableIntValue("LUMETRA_UPDATE_INTERVAL_MS", &ok);
    return ok && chosen >= 0 ? std::chrono::milliseconds(chosen) : AttemptInterval;
}

HttpRequest updateRequest(const QUrl& endpoint, const QString& caFile, QList<QByteArray> headers)
{
    HttpRequest request;
    request.url = endpoint;
    request.headers = std::move(headers);
    request.caFile = caFile;
    // A server that accepts and never answers costs one attempt, not the start.
    request.connectTimeout = std::chrono::seconds(10);
    request.stallTimeout = std::chrono::seconds(15);
    request.totalTimeout = std::chrono::seconds(30);
    // The reply is a few keys; anything much longer is not one.
    request.maxReplySize = 1024 * 1024;
    return request;
}

// Sleeps until `stop` is requested or the time is up; false when stopped.
bool pause(std::chrono::milliseconds time, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, time, [] { return false; });
    return !stop.stop_requested();
}

QString hex(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString valueOf(const QString& text, const char* key)
{
    // A value that cannot be decoded counts as absent, like one that is not there.
    try {
        return unescapeJson(
            extractBetween(text, QStringLiteral("\"%1\":\"").arg(QLatin1String(key)), QStringLiteral("\"")));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString newInstallationId(QRandomGenerator& random, const QDateTime& now)
{
    // Random numbers in 0 ... 2^31 - 2 and 0 ... 65534, as the id has always had them.
    return hex(random.bounded(0x7FFFFFFFu), 8) + now.toString(QStringLiteral("yyMMdd"))
        + hex(random.bounded(0xFFFFu), 4) + now.toString(QStringLiteral("HHmmss"))
        + hex(random.bounded(0x7FFFFFFFu), 8);
}

QString installationId()
{
    QSettings maker(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brenholt"));
    if (maker.status() != QSettings::NoError)
        return {};
    const QVariant stored = maker.value(QStringLiteral("QUID"));
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        return stored.toString();
    const QString id = newInstallationId(*QRandomGenerator::global());
    maker.setValue(QStringLiteral("QUID"), id);
    maker.sync();
    // An id that could not be kept would change at every start: better none at all.
    return maker.status() == QSettings::NoError ? id : QString();
}

UpdateReply readUpdateReply(const QString& reply)
{
    UpdateReply read;
    read.update = valueOf(reply, "update");
    read.notify = valueOf(reply, "notify");
    // The info object ends at its first closing brace, and its text is not unescaped as a whole.
    const QString info = extractBetween(reply, QStringLiteral("\"info\":{"), QStringLiteral("}"));
    read.style = valueOf(info, "style");
    read.text = valueOf(info, "text");
    read.flag = valueOf(info, "flag");
    read.url = valueOf(info, "url");
    return read;
}

QUrl updateEndpoint()
{
    QString chosen = qEnvironmentVariable("LUMETRA_UPDATE_URL").trimmed();
    if (chosen.isEmpty())
        chosen = SettingsStore().read(Setting::UpdateUrl).trimmed();
    // Without a service of the person's choosing there is nothing to ask.
    if (chosen.isEmpty())
        return {};
    while (chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    const QUrl endpoint(chosen + InitPath, QUrl::StrictMode);
    // The question and its notices come from the maker's service: nothing less than TLS may carry them.
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty()
        || !endpoint.userInfo().isEmpty())
        return {};
    return endpoint;
}

UpdateCheck::UpdateCheck(HttpClient& http, QUrl endpoint, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_endpoint(std::move(endpoint))
    , m_interval(attemptInterval())
    // Trusted instead of the system's store, for tests and private installations: a file named on
    // purpose, never a switch that turns the check of the certificate off.
    , m_caFile(qEnvironmentVariable("LUMETRA_UPDATE_CA_FILE"))
    , m_version("User-Version: " + versionText(QStringLiteral("%d.%d.%d.%d")).toLatin1())
{ }

UpdateCheck::~UpdateCheck()
{
    // Ends the moment it is told to.
    m_worker.request_stop();
}

void UpdateCheck::start()
{
    // Read here, on the user-interface thread, where the settings and the language live.
    const HttpRequest request = updateRequest(m_endpoint, m_caFile,
        { m_version, "User-Language: " + currentLanguage().toLatin1(), "User-Debug: false",
            "User-Union: " + installationId().toLatin1() });
    m_worker = std::jthread([this, request](std::stop_token stop) {
        QString reply;
        for (int attempt = 1; attempt <= Attempts; ++attempt) {
            const HttpReply answer = m_http.perform(request, stop);
            if (stop.stop_requested())
                return;
            if (answer.completed()) {
                reply = QString::fromUtf8(answer.body);
                break;
            }
            if (attempt < Attempts && !pause(m_interval, stop))
                return;
        }
        QMetaObject::invokeMethod(
            this, [this, reply] { emit replied(reply); }, Qt::QueuedConnection);
    });
}

void UpdateCheck::sendHoldNotice()
{
    m_http.sendUnheard(updateRequest(m_endpoint, m_caFile, { m_version, "User-Command: hold" }));
}
