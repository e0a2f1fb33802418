#pragma once

#include "capture/SourceIndex.h"
#include "recording/RecordingFormat.h"
#include "save/FileNamer.h"
#include "support/SettingKeys.h"

#include <QString>
#include <QStringList>

#include <chrono>

// One capture as asked for: where the picture comes from, where it goes, and everything that shapes it on
// the way. The hotkey and the tray make it from the settings; a command from another process from its
// arguments, with the settings for the rest. Nothing of it is stored.
struct CaptureRequest
{
    int source = SourceIndex::FullScreen;
    // An index of the target list (SaveTarget).
    int target = 0;
    // How long to wait before taking the picture, a countdown showing meanwhile.
    std::chrono::milliseconds delay { 0 };
    bool pointer = true;
    // When the capture sound plays (Setting::CaptureSound).
    int sound = Setting::SoundBefore;

    // Where files go: the next free name in `folder` by `naming`, or exactly `path` when it is set (a file
    // that exists already only with `overwrite`).
    QString folder;
    NamingScheme naming = NamingScheme::AfterHighest;
    QString path;
    bool overwrite = false;

    int jpegQuality = 90;
    int webpQuality = 90;
    // An index of the recognition languages; -1 for none.
    int recognitionLanguage = -1;
    // Words the editor's finder of sensitive text proposes to hide wherever they appear.
    QStringList sensitiveWords;
    // Of the monitor the printout's size is judged by.
    int pixelsPerInch = 96;

    // A scrolling capture's height limit, and whether the user scrolls.
    int scrollingHeight = 30000;
    bool scrollByHand = false;

    // The imported uploader an upload goes to; empty for the image store.
    QString uploader;

    RecordingFormat recordFormat = RecordingFormat::Mp4;
    int gifFramesPerSecond = 15;
    int gifWidth = 960;
    bool recordAudio = false;
    bool encoderLog = false;
    // 0 for no limit.
    int recordLimitMinutes = 0;

    // The picture goes through the editor before it goes out.
    bool edit = false;
    // A picture file to deliver instead of one taken from the screen.
    QString file;
    // Whether the picture goes into the history once delivered.
    bool keepInHistory = true;

    // The file a target writes with `extension`: `path`, else the next free name in the folder. Throws an
    // EFileError that says why there is none.
    QString fileName(const QString& extension) const;
};
