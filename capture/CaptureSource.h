#pragma once

#include "Shot.h"
#include "SourceIndex.h"
#include "editor/TextActions.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What a source gave.
struct Taken
{
    enum class Kind {
        // A picture and its place, for the target.
        Picture,
        // A colour, recorded in the colour list; no picture.
        Colour,
        // The picture went straight into the target's band writer.
        WrittenInBands,
        // The user cancelled the selection or the desktop's dialog; nothing to deliver.
        Cancelled,
    };
    explicit Taken(Kind kind = Kind::Cancelled) : kind(kind) { }

    Kind kind;
    Shot shot;
    QRgb colour = 0;
    // The file a picture written in bands went to.
    QString file;
    // The user marked the picture up on the frozen screen already.
    bool markedUp = false;
    // And asked for it on the clipboard rather than the chosen target.
    bool toClipboard = false;
    // What the user should hear of how the capture went, beside the picture (a scrolling capture that
    // stopped short); empty for nothing.
    QString notice;
};

// How one capture is to be taken.
struct TakeOptions
{
    // Whether the pointer is drawn into the picture.
    bool pointer = true;
    // Called once, at the moment the picture is taken: before the screen is read, or once the user has made
    // a selection. Not called when the user cancels.
    std::function<void()> shutter;
    // Set when the target takes a tall picture a band at a time (a whole web page): the writer for a
    // picture of that size, or of at most that height. Throws when the output cannot be created.
    std::function<std::unique_ptr<BandWriter>(QSize size, BandWriter::Height height)> openBands;
    // For a scrolling capture: the most rows the picture may have, and whether the user scrolls.
    int scrollingHeight = 30000;
    bool scrollByHand = false;
    // Set when the picture is to be marked up before it goes out: a source that freezes the screen lets the
    // user draw on it right there. Asks whether marks may be thrown away; true when they may.
    std::function<bool()> confirmDiscard;
    bool markUp = false;
    // Reading text for the editor on the frozen screen.
    TextTools textTools;
};

// One entry of the source list: what it takes and how, whether this desktop can serve it, and the window
// that shows the user what it will take while it is chosen (the region frame, the outline round the window
// under the pointer, the browser), if it has one.
class CaptureSource : public QObject
{
    Q_OBJECT

public:
    // `name` is how commands name it ("monitor"); `caption` the Korean list entry, translated when shown.
    CaptureSource(SourceIndex::Index index, QString name, QString caption);

    SourceIndex::Index index() const { return m_index; }
    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }

    // Why this desktop cannot serve the source, as the user is told; empty when it can.
    virtual QString unavailableReason() const { return {}; }
    // The source chosen instead when this one cannot be (its reason told first).
    virtual SourceIndex::Index fallback() const { return SourceIndex::FullScreen; }
    // Whether a recording can take what the source shows.
    virtual bool recordable() const { return false; }
    // Whether the picture has a place on the screen that a floating window can pin it to.
    virtual bool hasScreenPlace() const { return true; }

    // Takes the picture (or the colour). Throws an Exception with the reason when the screen, the window or
    // the page cannot be read.
    virtual Taken take(const TakeOptions& options) = 0;
    // For a recordable source: the desktop rectangle to record, asked anew at every frame; an empty function
    // records the monitor under the pointer.
    virtual std::function<QRect()> recordedArea() { return {}; }
    // What a recording shows while it runs: its time, and whether it still runs.
    virtual void showRecordingTime(const QString& time, bool recording)
    {
        Q_UNUSED(time)
        Q_UNUSED(recording)
    }

    // Shows what marks the source on the screen, once chosen on a desktop that can serve it. False, with the
    // reason the user is told, when it cannot be shown; the source is then not chosen.
    virtual bool open(QString* error)
    {
        Q_UNUSED(error)
        return true;
    }
    // Takes it away again when another source is chosen.
    virtual void close() { }
    // The windows the source has made, for work that applies to all of them (translation).
    virtual QList<QWidget*> windows() const { return {}; }

signals:
    // The user closed the source's own window: the source is no longer chosen.
    void closedByUser();

private:
    const SourceIndex::Index m_index;
    const QString m_name;
    const QString m_caption;
};
