#include "CaptureDispatcher.h"

#include "UserMessages.h"
#include "capture/CaptureSource.h"
#include "capture/Shot.h"
#include "editor/EditorWindow.h"
#include "editor/MarkupFile.h"
#include "platform/Clipboard.h"
#include "platform/SaveDialog.h"
#include "save/Save.h"
#include "save/StillFileTypes.h"
#include "support/Exception.h"
#include "support/Translation.h"
#include "targets/Target.h"
#include "targets/Targets.h"
#include "targets/TextTarget.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

// A picture from a file, and the editor a picture goes through before its target.

QImage CaptureDispatcher::openPicture(const QString& file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // Checked before a pixel is read: a huge picture would take the memory first.
    const QSize size = reader.size();
    // Not a pipe or a device, which could block the program while it is read.
    if (!QFileInfo(file).isFile())
        throw Exception(QStringLiteral("\"%1\" is not a picture file that can be opened.").arg(file));
    if (!reader.canRead())
        throw Exception(
            QStringLiteral("\"%1\" is not a picture that can be opened: %2").arg(file, reader.errorString()));
    if (size.isValid() && (size.isEmpty() || qint64(size.width()) * size.height() > (qint64(1) << 28)))
        throw Exception(
            QStringLiteral("\"%1\" is %2 x %3 pixels: an empty picture, or more than can be edited.")
                .arg(file)
                .arg(size.width())
                .arg(size.height()));
    reader.setAllocationLimit(2048);
    QImage picture = reader.read();
    if (picture.isNull() || picture.size().isEmpty())
        throw Exception(QStringLiteral("\"%1\" could not be read: %2").arg(file, reader.errorString()));
    return picture;
}

std::optional<MarkupFile::Restored> CaptureDispatcher::readMarks(const QString& file, const QImage& flattened)
{
    QString problem;
    try {
        QFile png(file);
        if (!png.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray chunk = MarkupFile::readChunk(png);
        if (chunk.isEmpty())
            return std::nullopt;
        return MarkupFile::decode(chunk, flattened);
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    // The picture is all there; only its marks are lost, and the user should know why they are flat.
    m_messages.showOver(QApplication::activeWindow(), MessageIcon::Information,
        translateText(QStringLiteral("저장된 표시를 읽을 수 없어 그림만 엽니다."))
            + QStringLiteral("\n\n%1: %2").arg(QFileInfo(file).fileName(), problem),
        MessageButtons::Ok);
    return std::nullopt;
}

TakeOptions CaptureDispatcher::takeOptions(const CaptureRequest& request, Target* target)
{
    TakeOptions options;
    options.pointer = request.pointer;
    options.shutter = [this, &request] { playSound(request, Setting::SoundBefore); };
    // The editor needs the whole picture.
    if (target && target->takesBands() && !request.edit)
        options.openBands = [target, &request](QSize size, BandWriter::Height height) {
            return target->openBands(request, size, height);
        };
    options.scrollingHeight = request.scrollingHeight;
    options.scrollByHand = request.scrollByHand;
    options.markUp = request.edit && target;
    options.confirmDiscard = [this] { return confirmDiscard(); };
    if (options.markUp)
        options.textTools = textTools(request);
    return options;
}

TextTools CaptureDispatcher::textTools(const CaptureRequest& request)
{
    TextTools tools;
    tools.listedWords = request.sensitiveWords;
    tools.read = [this, language = request.recognitionLanguage](const QImage& picture, TextTools::Done done) {
        m_targets.text().readWords(picture, currentLanguage(), language, [done](const OcrOutcome& outcome) {
            if (outcome.status != OcrOutcome::Status::Completed) {
                done({}, outcome.error.isEmpty() ? QStringLiteral("OCR failed.") : outcome.error);
                return;
            }
            TextTools::Words words;
            for (qsizetype line = 0; line < outcome.lines.size(); ++line) {
                for (const OcrWord& word : outcome.lines[line].words)
                    words.append({ word.text, word.rect, int(line) });
            }
            done(words, {});
        });
    };
    tools.copy = [this](const QString& text) { m_messages.copyText(m_targets.clipboard(), text); };
    return tools;
}

bool CaptureDispatcher::confirmDiscard()
{
    return m_messages.show(MessageIcon::Question,
               translateText(QStringLiteral("그린 내용을 버리시겠습니까?")), MessageButtons::YesNo)
        == MessageResult::Yes;
}

namespace {

// As the floating window's, and where there are marks, which types keep them as marks.
QList<FileType> saveTypesFor(const MarkedPicture& picture)
{
    QList<FileType> types = stillFileTypes();
    if (!picture.markup.isEmpty()) {
        for (FileType& type : types)
            type.name += QStringLiteral(" (%1)").arg(
                translateText(&type == &types.first() ? QStringLiteral("표시를 다시 편집할 수 있음")
                                                      : QStringLiteral("표시가 그림에 합쳐짐")));
    }
    return types;
}

// A crop keeps the picture's place and scale on the screen (the floating window shows it there).
QRect placeOfEdited(const QRect& taken, const QSize& takenPixels, const QSize& editedPixels)
{
    if (taken.isEmpty() || takenPixels.isEmpty())
        return taken;
    return QRect(taken.topLeft(), (QSizeF(editedPixels) * taken.width() / takenPixels.width()).toSize());
}

} // namespace

EditorWindow* CaptureDispatcher::openEditor(const CaptureRequest& request, const Shot& shot)
{
    std::optional<MarkupFile::Restored> restored;
    if (!request.file.isEmpty())
        restored = readMarks(request.file, shot.bitmap);
    auto editor
        = new EditorWindow(restored ? restored->picture : shot.bitmap, [this] { return confirmDiscard(); });
    if (restored)
        editor->document().restore(std::move(restored->marks));
    editor->setTextTools(textTools(request));
    editor->setDestinations(m_targets.stillCaptions());
    return editor;
}

void CaptureDispatcher::onFileDroppedOnEditor(
    EditorWindow& editor, CaptureRequest& request, const QString& file)
{
    if (editor.document().isModified() && !confirmDiscard())
        return;
    try {
        const QImage picture = openPicture(file);
        std::optional<MarkupFile::Restored> restored = readMarks(file, picture);
        editor.replacePicture(restored ? restored->picture : picture,
            restored ? std::move(restored->marks) : std::vector<MarkupObject>());
        request.file = file;
    } catch (const std::exception& error) {
        m_messages.showOver(&editor, MessageIcon::Error, QString::fromUtf8(error.what()));
    }
}

void CaptureDispatcher::edit(Pending pending, const Shot& shot)
{
    m_state = State::Editing;
    EditorWindow* editor = openEditor(pending.request, shot);
    m_editor = editor;
    auto kept = std::make_shared<Pending>(std::move(pending));
    kept->editor = editor;
    // To `index` of the target list, or the request's own target for -1; `path` names the file exactly.
    const auto send
        = [this, kept, rect = shot.rect, taken = shot.bitmap.size(), chosen = kept->request.target](
              const MarkedPicture& picture, int index, const QString& path) {
              if (m_state != State::Idle && m_state != State::Editing)
                  return;
              Target* target = m_targets.at(index < 0 ? chosen : index);
              if (!target)
                  return;
              Shot edited { picture.picture, placeOfEdited(rect, taken, picture.picture.size()),
                  picture.markup, MarkupFile::ChunkType };
              // Answered once, at the first delivery; a failed one leaves the editor open for another try.
              Pending now = *kept;
              now.request.target = index < 0 ? chosen : index;
              // A file the caller named is for the target it asked for; another target writes its own.
              if (index >= 0 && index != chosen)
                  now.request.path.clear();
              if (!path.isEmpty()) {
                  now.request.path = path;
                  // The dialog asked before replacing a file.
                  now.request.overwrite = true;
              }
              // After the first try the user is the one waiting: a failure is told in a box.
              if (kept->delivered)
                  now.asker = Asker::User;
              kept->finished = nullptr;
              kept->delivered = true;
              deliver(std::move(now), *target, edited);
          };
    connect(editor, &EditorWindow::accepted, this,
        [send](const MarkedPicture& picture) { send(picture, -1, {}); });
    connect(editor, &EditorWindow::sendRequested, this,
        [send](int index, const MarkedPicture& picture) { send(picture, index, {}); });
    connect(editor, &EditorWindow::saveAsRequested, this,
        [this, send, editor, kept](const MarkedPicture& picture) {
            // The save folder first, and the type chosen decides what is written.
            const QList<FileType> types = saveTypesFor(picture);
            const auto choice = m_saveDialog.chooseSaveFile(editor, kept->request.folder, types);
            if (!choice)
                return;
            const int type = std::clamp(choice->typeIndex, 0, int(types.size()) - 1);
            send(picture, SaveTarget::Png + type, choice->fileName);
        });
    connect(editor, &EditorWindow::fileDropped, this,
        [this, editor, kept](const QString& file) { onFileDroppedOnEditor(*editor, kept->request, file); });
    connect(editor, &EditorWindow::rejected, this, [this, kept] {
        if (kept->delivered)
            return;
        finish(*kept,
            CaptureOutcome::failed(
                InstanceProtocol::Cancelled, QStringLiteral("The capture was cancelled.")));
    });
    editor->showForPicture();
}
