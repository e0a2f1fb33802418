#pragma once

// Reading what the encoder writes: its progress lines, its listing of sound sources, its reports of failed
// system calls, and the file it leaves behind.

#include <QString>

class QIODevice;

// The time of a progress line ("time=00:01:23.45 bitrate=..."); empty when the line has none, or ends
// inside the value.
QString progressTime(const QString& line);
// The source from an encoder's listing of PulseAudio sources: the default one, else the first.
QString parseSources(const QString& listing);
// Whether the line ends in a system error text, as the encoder reports a failed call ("x.mp4: Read-only
// file system"). The encoder prints them untranslated.
bool endsInSystemError(const QString& line);
// Whether the file holds an index and media that a player can show, nothing of them cut off: a fragmented
// MP4 with at least one whole fragment, or one with its index written last.
bool isPlayableMp4(QIODevice& file);
// Whether a Matroska or WebM file has its header and at least one cluster of frames.
bool isPlayableMatroska(QIODevice& file);
// Whether a GIF file has its header, at least one image and its trailer.
bool isPlayableGif(QIODevice& file);
