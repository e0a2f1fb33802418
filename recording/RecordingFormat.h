#pragma once

#include <QString>

// What a recording is written as, in the order of the setting's values. A GIF is made in two runs of the
// encoder: while recording, the frames at the GIF's rate and width (kept without loss) and the palette
// gathered from them; after the stop, the GIF.
enum class RecordingFormat { Mp4, Gif, Webm };

// The file name extension of a format's files: "mp4", "gif", "webm".
QString extensionOf(RecordingFormat format);
