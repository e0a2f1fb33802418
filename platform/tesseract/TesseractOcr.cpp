/*
 * Runs recognition out of process. Each job starts the helper with the data folder, the pack and
 * the picture size as arguments. It streams the picture's pixels to the helper's standard input in
 * pieces and turns the tab-separated L and W records into an OcrOutcome for the done callback.
 * Cancelling kills the helper and reports Canceled; other abnormal ends report Failed with the
 * helper's last error line. Alongside, the packs in the data folder are listed, described from
 * their names through QLocale and ordered so that those of the system language come first.
 */
#include "TesseractOcr.h"

#include "platform/Module.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOcr, "lumetra.ocr", QtWarningMsg)

namespace {

// The helper's program name, which is also the prefix on its own error lines that finished()
// strips.
const QString Helper = QStringLiteral("lumetra-ocr");
// Packs that hold no language: orientation detection and equations.
const QStringList NotLanguages = { QStringLiteral("osd"), QStringLiteral("equ") };
// Written to the helper in pieces, so that the picture is never copied whole into a buffer.
constexpr qint64 Chunk = 4 * 1024 * 1024;

// The C and unspecified locales count as English, so such a system ranks English packs first.
QLocale::Language languageOf(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::C || language == QLocale::AnyLanguage ? QLocale::English : language;
}

// Owns one helper process for one recognition. Its lambdas use the process as context, so they
// stop with it.
class TesseractJob final : public OcrJob
{
public:
    TesseractJob(const QImage& picture, std::function<void(const OcrOutcome&)> done)
        : m_picture(picture), m_done(std::move(done))
    { }

    // Signals are cut first so that killing a running helper cannot call done while the job is
    // being destroyed. It then waits up to five seconds for the helper to end.
    ~TesseractJob() override
    {
        m_process.disconnect();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The helper uses the cores with engines of its own; OpenMP threads would only compete with them.
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        // feed() runs once the process has started and again each time the process has written
        // bytes, refilling its buffer.
        QObject::connect(&m_process, &QProcess::started, &m_process, [this] { feed(); });
        QObject::connect(&m_process, &QProcess::bytesWritten, &m_process, [this] { feed(); });
        QObject::connect(&m_process, &QProcess::finished, &m_process,
            [this](int code, QProcess::ExitStatus status) { finished(code, status); });
        // A helper that cannot be started emits no finished, so the failure is reported here. The
        // report is deferred to the event loop, so done never runs inside start().
        QObject::connect(
            &m_process, &QProcess::errorOccurred, &m_process, [this](QProcess::ProcessError error) {
                // The others end in finished().
                if (error == QProcess::FailedToStart)
                    QTimer::singleShot(0, &m_process, [this] {
                        fail(QStringLiteral("%1 could not be started: %2")
                                 .arg(Helper, m_process.errorString()));
                    });
            });
        m_process.start(program, arguments);
    }

    // After the kill, finished() reports Canceled instead of a failure. A job with no running
    // helper has nothing to stop.
    void cancel() override
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_canceled = true;
        m_process.kill();
    }

private:
    // Tops the pending buffer up while it is under Chunk. For example, with 1 MiB pending, one 4
    // MiB piece is written and the loop stops at 5 MiB.
    void feed()
    {
        const qint64 size = m_picture.sizeInBytes();
        while (m_written < size && m_process.bytesToWrite() < Chunk) {
            const qint64 piece = std::min(Chunk, size - m_written);
            m_process.write(reinterpret_cast<const char*>(m_picture.constBits()) + m_written, piece);
            m_written += piece;
        }
        // m_sent keeps later bytesWritten signals from closing the channel twice. The job also
        // drops its reference to the picture once every byte is queued.
        if (m_written == size && !m_sent) {
            m_sent = true;
            m_picture = QImage();
            m_process.closeWriteChannel();
        }
    }

    // A cancel wins over whatever status the kill produced, and a clean exit is parsed. Anything
    // else fails with the last error line, so "lumetra-ocr: the picture ended early" gives "the
    // picture ended early". A crash or empty error output gives the generic message.
    void finished(int code, QProcess::ExitStatus status)
    {
        OcrOutcome outcome;
        if (m_canceled) {
            outcome.status = OcrOutcome::Status::Canceled;
        } else if (status == QProcess::NormalExit && code == 0) {
            outcome = parse(m_process.readAllStandardOutput());
        } else {
            const QStringList messages = QString::fromLocal8Bit(m_process.readAllStandardError())
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The helper's own last line says why, after whatever the engine printed; its name goes.
            QString reason = messages.isEmpty() ? QString() : messages.last();
            const QString prefix = Helper + QStringLiteral(": ");
            if (reason.startsWith(prefix))
                reason = reason.mid(prefix.size());
            fail(status == QProcess::NormalExit && !reason.isEmpty()
                    ? reason
                    : QStringLiteral("%1 stopped unexpectedly").arg(Helper));
            return;
        }
        m_done(outcome);
    }

    void fail(const QString& reason)
    {
        qCWarning(lcOcr) << "recognition failed:" << reason;
        OcrOutcome outcome;
        outcome.status = OcrOutcome::Status::Failed;
        outcome.error = reason;
        m_done(outcome);
    }

    // Each line splits on tabs. An L with exactly two fields opens a line, and a W with six adds a
    // word to the last line but is dropped before any L. Other records are skipped, including the
    // empty piece after the final newline. The text is the line texts joined by newlines.
    static OcrOutcome parse(const QByteArray& output)
    {
        OcrOutcome outcome;
        outcome.status = OcrOutcome::Status::Completed;
        QStringList texts;
        for (const QByteArray& record : output.split('\n')) {
            const QList<QByteArray> fields = record.split('\t');
            if (fields.size() == 2 && fields[0] == "L") {
                outcome.lines.append(OcrLine { QString::fromUtf8(fields[1]), {} });
                texts.append(outcome.lines.last().text);
            } else if (fields.size() == 6 && fields[0] == "W" && !outcome.lines.isEmpty()) {
                // Left, top, width and height in pixels of the whole picture, as the helper writes
                // them.
                const QRectF rect(
                    fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(), fields[4].toDouble());
                outcome.lines.last().words.append(OcrWord { QString::fromUtf8(fields[5]), rect });
            }
        }
        outcome.text = texts.join(QLatin1Char('\n'));
        return outcome;
    }

    QProcess m_process;
    QImage m_picture;
    // Bytes of the picture queued for the helper so far.
    qint64 m_written = 0;
    bool m_sent = false;
    bool m_canceled = false;
    std::function<void(const OcrOutcome&)> m_done;
};

} // namespace

// TESSDATA_PREFIX, when set and not empty, overrides the folder fixed at build time.
QString TesseractOcr::dataFolder()
{
    const QString chosen = qEnvironmentVariable("TESSDATA_PREFIX");
    return chosen.isEmpty() ? QStringLiteral(LUMETRA_TESSDATA) : chosen;
}

QList<OcrLanguage> TesseractOcr::languages()
{
    QList<OcrLanguage> found;
    // Readable .traineddata files in name order. completeBaseName strips only the last suffix, so
    // "chi_sim.traineddata" gives "chi_sim".
    const QStringList files
        = QDir(dataFolder())
              .entryList({ QStringLiteral("*.traineddata") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        const QString pack = QFileInfo(file).completeBaseName();
        if (!NotLanguages.contains(pack))
            found.append(DescribePack(pack));
    }
    return OrderLanguages(found, QLocale::system());
}

// Nothing is started when ModuleFile gives an empty path. Other formats are converted to RGB32 so
// that the helper always gets 4 bytes per pixel, and the job is started before it is returned.
std::unique_ptr<OcrJob> TesseractOcr::recognize(
    const QImage& picture, const QString& pack, std::function<void(const OcrOutcome&)> done, QString* error)
{
    const QString program = ModuleFile(Helper, error);
    if (program.isEmpty())
        return nullptr;
    QImage pixels = picture;
    if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    auto job = std::make_unique<TesseractJob>(pixels, std::move(done));
    job->start(
        program, { dataFolder(), pack, QString::number(pixels.width()), QString::number(pixels.height()) });
    return job;
}

// Builds the description from the pack's underscore-separated parts: the first names the language,
// and each later one is a script or a variant.
OcrLanguage DescribePack(const QString& pack)
{
    const QStringList parts = pack.split(QLatin1Char('_'));
    const QLocale::Language language = QLocale::codeToLanguage(parts.first());
    // An unknown first part keeps the pack name, with underscores turned into hyphens in the
    // second field.
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return OcrLanguage { pack, QString(pack).replace(QLatin1Char('_'), QLatin1Char('-')), {}, {}, pack };

    QLocale::Script script = QLocale::AnyScript;
    QStringList variants;
    // For a pack whose first part names English and whose other part, "old", is no script code,
    // this gives the display name "English (old)" and the tag "en-x-old".
    for (const QString& suffix : parts.mid(1)) {
        // The engine's names for the two written forms of Chinese; other scripts go by their ISO 15924 code.
        if (suffix == QLatin1String("sim"))
            script = QLocale::SimplifiedHanScript;
        else if (suffix == QLatin1String("tra"))
            script = QLocale::TraditionalHanScript;
        else if (const QLocale::Script named = QLocale::codeToScript(suffix); named != QLocale::AnyScript)
            script = named;
        else
            variants.append(suffix);
    }
    // Without a script the world-wide form of the language where it has one: "English", not "American
    // English".
    QLocale locale(language, script, QLocale::World);
    // Without locale data for that combination, the constructed locale has another language, so it
    // is built again for any territory.
    if (locale.language() != language)
        locale = QLocale(language, script, QLocale::AnyTerritory);

    OcrLanguage described;
    described.pack = pack;
    described.displayName = QLocale::languageToString(language);
    described.languageTag = QLocale::languageToCode(language);
    if (script != QLocale::AnyScript) {
        described.displayName += QStringLiteral(" (%1)").arg(QLocale::scriptToString(script));
        described.languageTag += QLatin1Char('-') + QLocale::scriptToCode(script);
    }
    if (!variants.isEmpty()) {
        described.displayName += QStringLiteral(" (%1)").arg(variants.join(QStringLiteral(", ")));
        described.languageTag += QStringLiteral("-x-") + variants.join(QLatin1Char('-'));
    }
    described.nativeName = locale.nativeLanguageName();
    // The pack's own script if it named one, otherwise the locale's usual script.
    described.script = QLocale::scriptToCode(script != QLocale::AnyScript ? script : locale.script());
    return described;
}

// Sorts by rank, then by pack name. Rank 0 is the system language in its own script, 1 is that
// language in another script, and 2 is any other language or an entry without a pack or native
// name.
QList<OcrLanguage> OrderLanguages(QList<OcrLanguage> languages, const QLocale& system)
{
    const QLocale::Language own = languageOf(system);
    const QString ownScript = QLocale::scriptToCode(system.script());
    auto rank = [&](const OcrLanguage& language) {
        // The private part from "-x-" on is cut off so that the tag parses as a locale, turning
        // "en-x-old" into "en".
        const QLocale locale(language.languageTag.section(QStringLiteral("-x-"), 0, 0));
        if (languageOf(locale) != own || language.pack.isEmpty() || language.nativeName.isEmpty())
            return 2;
        return language.script == ownScript ? 0 : 1;
    };
    std::stable_sort(languages.begin(), languages.end(), [&](const OcrLanguage& a, const OcrLanguage& b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.pack < b.pack;
    });
    return languages;
}
