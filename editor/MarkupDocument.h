#pragma once

#include "MarkupObject.h"

#include <QImage>
#include <QObject>
#include <QUndoStack>

#include <vector>

// A picture on its way out, and its marks for a file that can keep them (empty when there are none).
struct MarkedPicture
{
    QImage picture;
    QByteArray markup;
};

// A picture and the marks drawn over it, with every change undoable: added, removed, moved, restyled and
// rearranged marks, and crops. The picture is never drawn into until it is rendered for delivery, so an
// untouched pixel goes out exactly as it was taken.
class MarkupDocument final : public QObject
{
    Q_OBJECT

public:
    explicit MarkupDocument(QImage picture, QObject* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    const std::vector<MarkupObject>& objects() const { return m_objects; }
    QUndoStack& undoStack() { return m_undo; }
    // Marks or crops not undone since the start.
    bool isModified() const { return !m_undo.isClean(); }

    void add(MarkupObject object);
    void remove(QList<int> indexes);
    void moveBy(const QList<int>& indexes, QPointF delta);
    void replace(int index, MarkupObject object);
    // Copies, a little below and right of the originals, above every other mark; returns their indexes.
    QList<int> duplicate(QList<int> indexes);
    // One place up (towards the viewer) or down among the marks; returns the new index.
    int raise(int index);
    int lower(int index);
    // Keeps only `rect` of the picture; the marks move with it.
    void crop(const QRect& rect);

    // The canvas made `area`, in the picture's pixels: what lies beyond the picture is filled with `fill`,
    // what lies outside `area` is cut off; the marks move with the picture.
    void setCanvas(const QRect& area, const QColor& fill);
    // A quarter turn right (clockwise) or left, or a mirror image left to right or top to bottom; the marks
    // turn with the picture.
    enum class Turn { Right, Left, Horizontal, Vertical };
    void turn(Turn how);

    // Where the picture lies on the desktop, when it is a selection of the frozen screen; empty otherwise.
    QRect frame() const { return m_frame; }
    void setFrame(const QRect& frame) { m_frame = frame; }
    // The selection moved or changed size: `picture` is what it holds now, at `frame`. The marks keep their
    // place on the screen, so they move by the frame's shift in the new picture's pixels.
    void reframe(const QRect& frame, const QImage& picture);

    // Boxes proposed for hiding (text that looks sensitive), shown until each is accepted or dropped; not
    // marks, and not steps that can be undone.
    const QList<QRectF>& proposals() const { return m_proposals; }
    void setProposals(QList<QRectF> boxes);
    // Accepted proposals become redactions in `style`'s colour, all in one step that can be undone.
    void acceptProposals(QList<int> indexes, const MarkupStyle& style);
    void dropProposals(QList<int> indexes);
    QList<int> allProposals() const;
    // The topmost proposal at `at`, or -1.
    int proposalAt(QPointF at) const;

    // The topmost mark at `at`, or -1.
    int objectAt(QPointF at, qreal slack) const;
    // A numbered step's number: its place among the steps, so that the others close up when one goes.
    int stepNumber(int index) const;
    void paintObjects(QPainter& painter) const;
    // The picture with every hiding mark applied for good: all a written file keeps of the original.
    QImage hiddenPicture() const;
    // The picture with the marks, in its own pixels; nothing a hiding mark covers survives in it.
    QImage render() const;
    // The rendered picture with its marks to keep.
    MarkedPicture marked() const;
    // Marks read back from a file, in place of any there were; not a step that can be undone.
    void restore(std::vector<MarkupObject> objects);
    // Another picture with its marks in place of this one, as if the document had been made for it.
    void replace(QImage picture, std::vector<MarkupObject> objects);

signals:
    void changed();

private:
    friend class MarkupCommand;
    QImage renderOver(const QImage& hidden) const;

    QImage m_picture;
    QRect m_frame;
    std::vector<MarkupObject> m_objects;
    QList<QRectF> m_proposals;
    QUndoStack m_undo;
};
