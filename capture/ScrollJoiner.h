#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

// Joins the pictures of a window taken between scroll steps into one tall picture. Each step is compared
// with the one before by hashes of its rows cut into vertical strips, so that a blinking caret, a moving
// scroll bar or an advertisement that changes in one strip does not break the match. Rows that stay put
// between the first two steps (a title bar and tool bar above, a status bar or an input line below) are kept
// once, at the top and at the bottom. Rows are handed on as soon as they are certain: the joined picture is
// never held whole.
class ScrollJoiner
{
public:
    enum class Result {
        // The step moved and added the rows it brought into view.
        Joined,
        // The step shows what the one before did: nothing scrolled any more.
        Unchanged,
        // Nothing of the step matches the one before: it jumped, or everything changed.
        NoOverlap,
        // The step shows the first one again: a feed that starts over.
        BackAtTop,
        // The picture reached its height limit; later steps add nothing.
        AtLimit,
    };
    using RowSink = std::function<void(const QImage& rows)>;

    // `maxHeight`: the most rows the joined picture may have. `sink` takes the rows, top to bottom.
    ScrollJoiner(int maxHeight, RowSink sink);
    ~ScrollJoiner();

    // A picture of the window after one more step, the first one's size. `expectedShift` is how many rows
    // the step is thought to have moved, to choose between equally good matches; 0 when nobody knows.
    Result add(const QImage& step, int expectedShift = 0);
    // Hands on the rest: the last step's rows below those given, the footer. Steps added after this are
    // ignored.
    void finish();

    int steps() const { return m_steps; }
    // Rows handed on so far.
    int height() const { return m_height; }
    // The rows that stayed put at the top and at the bottom; known from the second step on.
    int header() const { return m_header; }
    int footer() const { return m_footer; }
    // How far the content moved in the last step that joined.
    int lastShift() const { return m_lastShift; }

    // The hashes of one step's rows, strip by strip.
    struct Cells
    {
        int rows = 0;
        int strips = 0;
        std::vector<quint64> hashes;
        // A cell of one colour only: it matches anywhere, so it proves nothing.
        std::vector<quint8> flat;
        quint64 hash(int row, int strip) const { return hashes[std::size_t(row * strips + strip)]; }
        bool isFlat(int row, int strip) const { return flat[std::size_t(row * strips + strip)] != 0; }
    };
    static Cells cellsOf(const QImage& picture);

private:
    struct Match
    {
        int shift = 0;
        // Cells that prove the match, and those that could have.
        int matched = 0;
        int informative = 0;
    };
    // Whether row `a` of `before` and row `b` of `after` show the same, a strip or so aside.
    static bool rowsAgree(const Cells& before, int a, const Cells& after, int b);
    // The shift of the region between header and footer that best explains `after`; none when nothing
    // fits.
    std::optional<Match> findShift(const Cells& before, const Cells& after, int expectedShift) const;
    // The shifts worth scoring: those most cells found only once vote for, and the one expected.
    std::vector<int> candidateShifts(const Cells& before, const Cells& after, int expectedShift) const;
    // Votes for each shift from 0 to the rows between header and footer.
    std::vector<int> votesFor(const Cells& before, const Cells& after) const;
    Match score(const Cells& before, const Cells& after, int shift) const;
    bool accepted(const Match& match) const;
    void findFixedRows(const Cells& before, const Cells& after);
    // Hands on `count` rows of `picture` from `top`, as many as the height limit leaves beside the footer;
    // false when the limit cut them short.
    bool handOn(const QImage& picture, int top, int count);

    const int m_maxHeight;
    RowSink m_sink;
    int m_steps = 0;
    int m_height = 0;
    int m_header = 0;
    int m_footer = 0;
    int m_lastShift = 0;
    bool m_finished = false;
    bool m_full = false;
    QImage m_last;
    Cells m_lastCells;
    Cells m_firstCells;
};
