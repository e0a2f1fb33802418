#include "CaptureRequests.h"

#include "Settings.h"
#include "capture/SourceTable.h"
#include "sharing/UploaderList.h"
#include "support/Exception.h"
#include "targets/Target.h"
#include "targets/Targets.h"

CaptureRequests::CaptureRequests(const Settings& settings, const SourceTable& sources,
    const TargetTable& targets, std::function<int()> pixelsPerInch)
    : m_settings(settings), m_sources(sources), m_targets(targets), m_pixelsPerInch(std::move(pixelsPerInch))
{ }

CaptureRequest CaptureRequests::fromSettings() const
{
    CaptureRequest request;
    request.source = m_settings.source();
    request.target = m_settings.target();
    request.pointer = m_settings.showPointer();
    request.sound = m_settings.sound();
    request.folder = m_settings.saveFolder();
    request.naming = FileNamer::schemeOf(m_settings.naming());
    request.jpegQuality = m_settings.jpegQuality();
    request.webpQuality = m_settings.webpQuality();
    request.recognitionLanguage = m_settings.recognitionLanguage();
    request.sensitiveWords = m_settings.sensitiveWords();
    request.pixelsPerInch = m_pixelsPerInch();
    request.scrollingHeight = m_settings.scrollingHeight();
    request.scrollByHand = m_settings.scrollByHand();
    request.uploader = m_settings.uploadDestination();
    request.recordFormat = RecordingFormat(m_settings.recordFormat());
    request.gifFramesPerSecond = m_settings.gifFramesPerSecond();
    request.gifWidth = m_settings.gifWidth();
    request.recordAudio = m_settings.recordAudio();
    request.encoderLog = m_settings.encoderLog();
    request.recordLimitMinutes = m_settings.recordLimitMinutes();
    request.edit = m_settings.editBeforeDelivering();
    return request;
}

std::optional<CaptureRequest> CaptureRequests::fromArguments(
    const CaptureArguments& arguments, QString* error) const
{
    CaptureRequest request = fromSettings();
    if (!arguments.source.isEmpty()) {
        // Both spellings of the colour picker's name.
        const QString name
            = arguments.source == QLatin1String("color") ? QStringLiteral("colour") : arguments.source;
        const CaptureSource* source = m_sources.named(name);
        if (!source) {
            *error = QStringLiteral("Unknown source \"%1\"; the sources are %2.")
                         .arg(arguments.source, m_sources.names().join(QLatin1String(", ")));
            return std::nullopt;
        }
        request.source = source->index();
    }
    if (!arguments.target.isEmpty()) {
        // The recording by what it is, beside the name of its first format.
        request.target = m_targets.indexOf(
            arguments.target == QLatin1String("recording") ? QStringLiteral("mp4") : arguments.target);
        if (request.target < 0) {
            *error = QStringLiteral("Unknown target \"%1\"; the targets are %2.")
                         .arg(arguments.target, m_targets.names().join(QLatin1String(", ")));
            return std::nullopt;
        }
    }
    if (arguments.delay)
        request.delay = *arguments.delay;
    if (arguments.pointer)
        request.pointer = *arguments.pointer;
    if (arguments.scrollByHand)
        request.scrollByHand = *arguments.scrollByHand;
    if (!arguments.path.isEmpty()) {
        const Target* target = m_targets.at(request.target);
        if (!target || !target->writesFile()) {
            *error = QStringLiteral("A path is only for a target that writes a file.");
            return std::nullopt;
        }
        try {
            request.path = FileNamer::exactFileName(arguments.path, arguments.overwrite);
        } catch (const Exception& refusal) {
            *error = refusal.message();
            return std::nullopt;
        }
        request.overwrite = arguments.overwrite;
    }
    if (!applyTargetOptions(arguments, request, error))
        return std::nullopt;
    if (arguments.edit)
        request.edit = *arguments.edit;
    if (!arguments.file.isEmpty()) {
        const Target* target = m_targets.at(request.target);
        if (target && target->records()) {
            *error = QStringLiteral("A file cannot be recorded; choose a target for pictures.");
            return std::nullopt;
        }
        request.file = arguments.file;
    }
    return request;
}

bool CaptureRequests::applyTargetOptions(
    const CaptureArguments& arguments, CaptureRequest& request, QString* error) const
{
    // A script that names MP4 gets MP4, whatever the user chose for the recordings of the hotkey.
    if (arguments.target == QLatin1String("mp4"))
        request.recordFormat = RecordingFormat::Mp4;
    if (arguments.uploader) {
        const Target* target = m_targets.at(request.target);
        if (!target || target->name() != QLatin1String("upload")) {
            *error = QStringLiteral("An uploader is only for the upload target.");
            return false;
        }
        // The image store by its own name; any other must have been imported.
        const QStringList names = UploaderList::names();
        if (*arguments.uploader != QLatin1String("store") && !names.contains(*arguments.uploader)) {
            *error = QStringLiteral("No uploader is named \"%1\"; there are: store%2.")
                         .arg(*arguments.uploader,
                             names.isEmpty() ? QString()
                                             : QStringLiteral(", ") + names.join(QLatin1String(", ")));
            return false;
        }
        request.uploader = *arguments.uploader == QLatin1String("store") ? QString() : *arguments.uploader;
    }
    if (arguments.format) {
        const Target* target = m_targets.at(request.target);
        if (!target || !target->records()) {
            *error = QStringLiteral("A format is only for a recording.");
            return false;
        }
        const QStringList formats { QStringLiteral("mp4"), QStringLiteral("gif"), QStringLiteral("webm") };
        request.recordFormat = RecordingFormat(formats.indexOf(*arguments.format));
    }
    return true;
}
