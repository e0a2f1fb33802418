/*
 * Keeps a picture, its marks, the desktop frame it came from and a list of proposed boxes, with
 * every edit to the marks or the picture pushed onto `m_undo` as a `MarkupCommand` built from two
 * lambdas. The stack's push runs the redo step at once, so each edit method only builds the pair,
 * and each step emits `changed()` for the views. Proposals sit outside the undo history and are
 * cleared whenever the picture changes under them. `replace` and `restore` set the state directly
 * and empty the history. Output is built in two passes: `hiddenPicture` paints the hiding marks
 * onto a copy, then `renderOver` draws every mark over that copy.
 */
#include "MarkupDocument.h"
#include "MarkupFile.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <numeric>

// One change as a pair of steps: what it does and what undoes it.
class MarkupCommand final : public QUndoCommand
{
public:
    using Step = std::function<void(MarkupDocument&)>;
    // The steps are captured by value, so each command keeps its own copies of what it writes
    // back.
    MarkupCommand(MarkupDocument& document, Step redo, Step undo)
        : m_document(document), m_redo(std::move(redo)), m_undo(std::move(undo))
    { }
    void redo() override { apply(m_redo); }
    void undo() override { apply(m_undo); }

private:
    void apply(const Step& step)
    {
        // `changed()` follows every step, including the redo that the push runs, so views redraw
        // after each edit, undo and redo alike.
        step(m_document);
        emit m_document.changed();
    }

    MarkupDocument& m_document;
    Step m_redo;
    Step m_undo;
};

namespace {

// Drops indexes outside [0, count), then sorts and removes repeats: {3, 1, 3, 9} with a count of 4
// gives {1, 3}.
QList<int> sortedUnique(QList<int> indexes, qsizetype count)
{
    indexes.removeIf([count](int index) { return index < 0 || index >= count; });
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

MarkupDocument::MarkupDocument(QImage picture, QObject* parent)
    : QObject(parent), m_picture(picture.convertToFormat(QImage::Format_RGB32))
{ }

void MarkupDocument::add(MarkupObject object)
{
    // Undo pops the last object; this holds only because the stack undoes commands in reverse
    // order, so this object is last again by then.
    m_undo.push(new MarkupCommand(
        *this, [object](MarkupDocument& d) { d.m_objects.push_back(object); },
        [](MarkupDocument& d) { d.m_objects.pop_back(); }));
}

void MarkupDocument::remove(QList<int> indexes)
{
    indexes = sortedUnique(std::move(indexes), qsizetype(m_objects.size()));
    if (indexes.isEmpty())
        return;
    std::vector<MarkupObject> removed;
    for (int index : indexes)
        removed.push_back(m_objects[size_t(index)]);
    m_undo.push(new MarkupCommand(
        *this,
        [indexes](MarkupDocument& d) {
            // Erasing from the highest index down keeps the lower indexes valid. Undo inserts in
            // ascending order: removing {1, 3} from [a,b,c,d,e] leaves [a,c,e]; b goes back at 1
            // and d at 3, giving [a,b,c,d,e].
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
                d.m_objects.erase(d.m_objects.begin() + *it);
        },
        [indexes, removed](MarkupDocument& d) {
            for (qsizetype i = 0; i < indexes.size(); ++i)
                d.m_objects.insert(d.m_objects.begin() + indexes[i], removed[size_t(i)]);
        }));
}

void MarkupDocument::moveBy(const QList<int>& indexes, QPointF delta)
{
    const QList<int> moved = sortedUnique(indexes, qsizetype(m_objects.size()));
    // A zero distance pushes nothing, so a click without a drag leaves no entry to undo.
    if (moved.isEmpty() || delta.isNull())
        return;
    // Only the indexes and the distance: a thousand moves cost a few kilobytes.
    const auto by = [moved](QPointF distance) {
        return [moved, distance](MarkupDocument& d) {
            for (int index : moved)
                d.m_objects[size_t(index)].moveBy(distance);
        };
    };
    // The undo step is the same move by the negated distance.
    m_undo.push(new MarkupCommand(*this, by(delta), by(-delta)));
}

void MarkupDocument::replace(int index, MarkupObject object)
{
    if (index < 0 || size_t(index) >= m_objects.size())
        return;
    // The old object is copied now, so undo writes back exactly what was there.
    const MarkupObject before = m_objects[size_t(index)];
    m_undo.push(new MarkupCommand(
        *this, [index, object](MarkupDocument& d) { d.m_objects[size_t(index)] = object; },
        [index, before](MarkupDocument& d) { d.m_objects[size_t(index)] = before; }));
}

QList<int> MarkupDocument::duplicate(QList<int> indexes)
{
    indexes = sortedUnique(std::move(indexes), qsizetype(m_objects.size()));
    QList<int> copies;
    if (indexes.isEmpty())
        return copies;
    // The macro makes the whole duplication one undo step. Each `add` applies at once, so the new
    // copy is the last object: with 3 objects, duplicating {0, 2} returns {3, 4}, each copy
    // shifted by 12, 12.
    m_undo.beginMacro(QStringLiteral("duplicate"));
    for (int index : indexes) {
        MarkupObject copy = m_objects[size_t(index)];
        copy.moveBy(QPointF(12, 12));
        add(copy);
        copies.append(int(m_objects.size()) - 1);
    }
    m_undo.endMacro();
    return copies;
}

int MarkupDocument::raise(int index)
{
    // The top object or an out-of-range index stays where it is and the index comes back
    // unchanged; a swap undoes itself, so one lambda serves both ways.
    if (index < 0 || size_t(index) + 1 >= m_objects.size())
        return index;
    const auto swap = [index](MarkupDocument& d) {
        std::swap(d.m_objects[size_t(index)], d.m_objects[size_t(index) + 1]);
    };
    m_undo.push(new MarkupCommand(*this, swap, swap));
    return index + 1;
}

int MarkupDocument::lower(int index)
{
    if (index <= 0 || size_t(index) >= m_objects.size())
        return index;
    // Lowering an object is raising the one below it past it.
    raise(index - 1);
    return index - 1;
}

void MarkupDocument::crop(const QRect& rect)
{
    // The rectangle is normalized and clipped to the picture, so the fill colour never shows;
    // nothing happens when no overlap is left.
    const QRect kept = rect.normalized() & m_picture.rect();
    if (!kept.isEmpty())
        setCanvas(kept, Qt::black);
}

void MarkupDocument::reframe(const QRect& frame, const QImage& picture)
{
    // Proposals were found on the picture as it was.
    m_proposals.clear();
    // The proposals are cleared even when this returns without a change.
    if (frame == m_frame || frame.isEmpty() || picture.isNull())
        return;
    // Picture pixels per desktop pixel, taken from the new picture. The shift keeps marks on the
    // same desktop spot: at scale 2, moving the frame's corner from (50, 50) to (40, 30) moves
    // every mark by (20, 40).
    const qreal scale = qreal(picture.width()) / frame.width();
    const QPointF shift = QPointF(m_frame.topLeft() - frame.topLeft()) * scale;
    const QImage before = m_picture;
    const QRect beforeFrame = m_frame;
    const QImage after = picture.convertToFormat(QImage::Format_RGB32);
    m_undo.push(new MarkupCommand(
        *this,
        [frame, after, shift](MarkupDocument& d) {
            d.m_picture = after;
            d.m_frame = frame;
            for (MarkupObject& object : d.m_objects)
                object.moveBy(shift);
        },
        [beforeFrame, before, shift](MarkupDocument& d) {
            d.m_picture = before;
            d.m_frame = beforeFrame;
            for (MarkupObject& object : d.m_objects)
                object.moveBy(-shift);
        }));
}

void MarkupDocument::setCanvas(const QRect& area, const QColor& fill)
{
    // Proposals were found on the picture as it was.
    m_proposals.clear();
    // No change for an empty area, the picture's own rectangle, or more than 2^28 pixels.
    if (area.isEmpty() || area == m_picture.rect()
        || qint64(area.width()) * area.height() > (qint64(1) << 28))
        return;
    QImage after(area.size(), QImage::Format_RGB32);
    after.fill(fill);
    {
        QPainter painter(&after);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The area may reach past the picture, and the fill shows there: an area at (-10, -10)
        // sized 120 × 120 on a 100 × 100 picture puts the picture at (10, 10) with a 10-pixel
        // border. Marks then move by (10, 10).
        painter.drawImage(-area.topLeft(), m_picture);
    }
    const QImage before = m_picture;
    const QPointF shift = area.topLeft();
    m_undo.push(new MarkupCommand(
        *this,
        [after, shift](MarkupDocument& d) {
            d.m_picture = after;
            for (MarkupObject& object : d.m_objects)
                object.moveBy(-shift);
        },
        [before, shift](MarkupDocument& d) {
            d.m_picture = before;
            for (MarkupObject& object : d.m_objects)
                object.moveBy(shift);
        }));
}

namespace {

// Where a point of a picture of `size` goes when the picture turns.
QPointF turned(QPointF at, QSizeF size, MarkupDocument::Turn how)
{
    switch (how) {
    case MarkupDocument::Turn::Right:
        // (x, y) in a W × H picture goes to (H − y, x) in the H × W result; with W = 200 and H =
        // 100, the top-left corner lands at (100, 0), the new top right.
        return { size.height() - at.y(), at.x() };
    case MarkupDocument::Turn::Left:
        return { at.y(), size.width() - at.x() };
    case MarkupDocument::Turn::Horizontal:
        return { size.width() - at.x(), at.y() };
    case MarkupDocument::Turn::Vertical:
        return { at.x(), size.height() - at.y() };
    }
    return at;
}

MarkupDocument::Turn inverse(MarkupDocument::Turn how)
{
    using Turn = MarkupDocument::Turn;
    // A mirror undoes itself; only the quarter turns swap.
    return how == Turn::Right ? Turn::Left : how == Turn::Left ? Turn::Right : how;
}

} // namespace

void MarkupDocument::turn(Turn how)
{
    // Proposals were found on the picture as it was.
    m_proposals.clear();
    const auto apply = [](Turn way) {
        return [way](MarkupDocument& d) {
            // The size is read before the picture turns, so points map by the old size; undo then
            // maps back by the turned size, which returns each point exactly.
            const QSizeF size = d.m_picture.size();
            for (MarkupObject& object : d.m_objects) {
                QList<QPointF> points = object.points();
                for (QPointF& point : points)
                    point = turned(point, size, way);
                object.setPoints(std::move(points));
            }
            if (way == Turn::Horizontal || way == Turn::Vertical)
                d.m_picture = d.m_picture.mirrored(way == Turn::Horizontal, way == Turn::Vertical);
            else
                d.m_picture = d.m_picture.transformed(QTransform().rotate(way == Turn::Right ? 90 : -90));
        };
    };
    m_undo.push(new MarkupCommand(*this, apply(how), apply(inverse(how))));
}

void MarkupDocument::setProposals(QList<QRectF> boxes)
{
    // Not undoable: the list is replaced and the views are told.
    m_proposals = std::move(boxes);
    emit changed();
}

void MarkupDocument::acceptProposals(QList<int> indexes, const MarkupStyle& style)
{
    indexes = sortedUnique(std::move(indexes), m_proposals.size());
    if (indexes.isEmpty())
        return;
    // Every accepted box becomes a redaction mark from its corners, all in one undo step; dropping
    // the boxes afterwards is outside the history.
    m_undo.beginMacro(QStringLiteral("hide"));
    for (int index : std::as_const(indexes)) {
        const QRectF box = m_proposals[index];
        add(MarkupObject(MarkupObject::Kind::Redact, style, { box.topLeft(), box.bottomRight() }));
    }
    m_undo.endMacro();
    dropProposals(indexes);
}

void MarkupDocument::dropProposals(QList<int> indexes)
{
    indexes = sortedUnique(std::move(indexes), m_proposals.size());
    // Highest first, so earlier removals don't shift the indexes still to go.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        m_proposals.removeAt(*it);
    emit changed();
}

QList<int> MarkupDocument::allProposals() const
{
    QList<int> all(m_proposals.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

int MarkupDocument::proposalAt(QPointF at) const
{
    // Searched from last to first so the latest box wins where boxes overlap; −1 when none holds
    // the point.
    for (qsizetype i = m_proposals.size() - 1; i >= 0; --i) {
        if (m_proposals[i].contains(at))
            return int(i);
    }
    return -1;
}

int MarkupDocument::objectAt(QPointF at, qreal slack) const
{
    for (int i = int(m_objects.size()) - 1; i >= 0; --i) {
        if (m_objects[size_t(i)].hits(at, slack))
            return i;
    }
    return -1;
}

// Counts Step marks up to and including `index`, giving 1-based numbers: in [Step, Arrow, Step]
// index 2 is number 2.
int MarkupDocument::stepNumber(int index) const
{
    int number = 0;
    for (int i = 0; i <= index && size_t(i) < m_objects.size(); ++i) {
        if (m_objects[size_t(i)].kind() == MarkupObject::Kind::Step)
            ++number;
    }
    return number;
}

void MarkupDocument::paintObjects(QPainter& painter) const
{
    // The running count numbers steps the same way `stepNumber` does.
    int steps = 0;
    for (const MarkupObject& object : m_objects) {
        if (object.kind() == MarkupObject::Kind::Step)
            ++steps;
        object.paint(painter, m_picture, steps);
    }
}

QImage MarkupDocument::hiddenPicture() const
{
    // Each hiding mark paints from the untouched `m_picture`, not from what earlier hiding marks
    // left.
    QImage hidden = m_picture.copy();
    QPainter painter(&hidden);
    for (const MarkupObject& object : m_objects) {
        if (object.hides())
            object.paint(painter, m_picture, 0);
    }
    return hidden;
}

QImage MarkupDocument::render() const
{
    return renderOver(hiddenPicture());
}

MarkedPicture MarkupDocument::marked() const
{
    const QImage hidden = hiddenPicture();
    MarkedPicture result { renderOver(hidden), {} };
    // The encoded markup is filled in only when there are marks; otherwise it stays empty.
    if (!m_objects.empty())
        result.markup = MarkupFile::encode(hidden, m_objects, result.picture);
    return result;
}

QImage MarkupDocument::renderOver(const QImage& hidden) const
{
    QImage result = hidden.copy();
    QPainter painter(&result);
    int steps = 0;
    // Everything reads the hidden picture, so that no lens or spotlight shows what a blur covers; a
    // hiding mark shows what the hidden picture holds under it, in its place among the others.
    for (const MarkupObject& object : m_objects) {
        if (object.kind() == MarkupObject::Kind::Step)
            ++steps;
        if (object.hides()) {
            // Copying the hidden pixels back over the box covers whatever earlier marks drew
            // there, so an arrow under a blur is hidden too.
            const QRect region = object.box().toAlignedRect() & hidden.rect();
            painter.drawImage(region, hidden, region);
        } else {
            object.paint(painter, hidden, steps);
        }
    }
    return result;
}

void MarkupDocument::replace(QImage picture, std::vector<MarkupObject> objects)
{
    // Not undoable: the frame is reset to an empty rectangle and the proposals go with the old
    // picture.
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    m_frame = {};
    m_proposals.clear();
    restore(std::move(objects));
}

void MarkupDocument::restore(std::vector<MarkupObject> objects)
{
    m_objects = std::move(objects);
    // The history is cleared because its commands hold indexes and pictures of the state being
    // replaced.
    m_undo.clear();
    emit changed();
}
