// The editor in the running program on an X server with a window manager: a picture opened with
// `lumetra edit`, marked up with the mouse and the keys as a person does, and delivered with Enter.

#include "CaptureCommand.h"
#include "Pictures.h"
#include "TestHome.h"
#include "TestMain.h"
#include "platform/InstanceClient.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <optional>

namespace {

const QString Program = QStringLiteral(LUMETRA_BINARY_DIR "/lumetra");

// Where `picture` shows on the screen whole, at 100 %; empty when it does not.
std::optional<QPoint> placeOnScreen(const QImage& picture)
{
    return Pictures::findIn(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32),
        picture);
}

// Writes a PNG that says it is `size` and holds nothing more: the reader learns its size from it alone.
QByteArray pngHeaderOnly(QSize size)
{
    QByteArray chunk("IHDR");
    for (int value : { size.width(), size.height() })
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xFF));
    chunk.append("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : chunk) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png.append(chunk);
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xFF));
    return png;
}

} // namespace

class TestE2EEditor : public QObject
{
    Q_OBJECT
public:
    explicit TestE2EEditor(XDesk& desk) : m_desk(desk) { }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void marksGoOutWhereDrawnAndNothingElseChanges();
    void filesThatAreNoPictureAreRefused();
    void marksOnTheFrozenScreen();
    void saveAsWritesWhereTheDialogSays();
    void marksStayObjectsAcrossFilesAndRedactionsStayHidden();
    void sensitiveTextIsFoundAndHidden();

private:
    void start();
    CaptureRun edit(const QStringList& arguments);
    // Opens `file` in the editor (to deliver to `out`), gives it `steps` once it shows at `picture`'s place,
    // then Enter; the file written.
    QImage editFile(const QString& file, const QImage& picture, const QString& out,
        const std::function<QStringList(std::function<QString(int, int)>)>& steps);
    void input(const QStringList& steps);

    XDesk& m_desk;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QProcess> m_program;
};

void TestE2EEditor::initTestCase()
{
    QString error;
    QVERIFY2(haveTool(QStringLiteral("xdotool"), QStringLiteral("xdotool"), &error), qPrintable(error));
}

void TestE2EEditor::init()
{
    m_home = std::make_unique<TestHome>();
    QDir().mkpath(m_home->config + QStringLiteral("/Brenholt"));
    QFile store(m_home->config + QStringLiteral("/Brenholt/Lumetra.conf"));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write("[General]\nmouse=0\nlanguage=en\nsaveto=0\narea=0\n");
}

void TestE2EEditor::cleanup()
{
    if (m_program)
        m_home->stop(*m_program, Program, m_desk.environment(), 5000);
    m_program.reset();
    m_home.reset();
}

void TestE2EEditor::start()
{
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(m_home->environment(m_desk.environment()));
    m_program->setStandardOutputFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_program->setStandardErrorFile(m_home->root + QStringLiteral("/lumetra.log"));
    m_program->start(Program, { QStringLiteral("/start") });
    QTRY_VERIFY_WITH_TIMEOUT(
        InstanceClient::isRunning(m_home->runtime.toStdString() + "/TFrmLumetra"), 30000);
}

CaptureRun TestE2EEditor::edit(const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(m_home->environment(m_desk.environment()));
    process.start(Program, QStringList { QStringLiteral("edit") } + arguments);
    return finishCapture(process, 30000);
}

void TestE2EEditor::input(const QStringList& steps)
{
    for (const QString& step : steps) {
        QVERIFY2(m_desk.run(QStringLiteral("xdotool"), step.split(QLatin1Char(' '))), qPrintable(step));
        QTest::qWait(80);
    }
}

void TestE2EEditor::marksGoOutWhereDrawnAndNothingElseChanges()
{
    const QImage picture = Pictures::pattern(QSize(640, 400));
    const QString file = m_home->root + QStringLiteral("/picture.png");
    const QString out = m_home->root + QStringLiteral("/marked.png");
    QVERIFY(picture.save(file));
    start();
    QProcess editing;
    editing.setProcessEnvironment(m_home->environment(m_desk.environment()));
    editing.start(Program, { QStringLiteral("edit"), file, QStringLiteral("--path"), out });
    std::optional<QPoint> at;
    QTRY_VERIFY_WITH_TIMEOUT((at = placeOnScreen(picture)).has_value(), 20000);
    const auto point
        = [&at](int x, int y) { return QStringLiteral("%1 %2").arg(at->x() + x).arg(at->y() + y); };
    // The arrow is the tool at the start; then a rectangle (R), two numbered steps (N), the first deleted
    // after selecting it (V), a text (T) undone and redone.
    input({ QStringLiteral("mousemove ") + point(40, 40), QStringLiteral("mousedown 1"),
        QStringLiteral("mousemove ") + point(120, 80), QStringLiteral("mousemove ") + point(200, 120),
        QStringLiteral("mouseup 1"), QStringLiteral("key r"), QStringLiteral("mousemove ") + point(300, 40),
        QStringLiteral("mousedown 1"), QStringLiteral("mousemove ") + point(360, 80),
        QStringLiteral("mousemove ") + point(420, 120), QStringLiteral("mouseup 1"),
        // Selected (V), its corner's handle dragged further out.
        QStringLiteral("key v"), QStringLiteral("mousemove ") + point(360, 40), QStringLiteral("click 1"),
        QStringLiteral("mousemove ") + point(420, 120), QStringLiteral("mousedown 1"),
        QStringLiteral("mousemove ") + point(440, 140), QStringLiteral("mousemove ") + point(460, 160),
        QStringLiteral("mouseup 1"), QStringLiteral("key n"), QStringLiteral("mousemove ") + point(100, 300),
        QStringLiteral("click 1"), QStringLiteral("mousemove ") + point(160, 300), QStringLiteral("click 1"),
        QStringLiteral("key v"), QStringLiteral("mousemove ") + point(100, 300), QStringLiteral("click 1"),
        QStringLiteral("key Delete"), QStringLiteral("key t"), QStringLiteral("mousemove ") + point(300, 300),
        QStringLiteral("click 1"), QStringLiteral("type Hi"), QStringLiteral("key Return"),
        QStringLiteral("key ctrl+z"), QStringLiteral("key ctrl+shift+z") });
    // Escape with marks asks first; No (the default) keeps the editor and its marks.
    input({ QStringLiteral("key Escape") });
    QTest::qWait(500);
    input({ QStringLiteral("key Return") });
    QTest::qWait(500);
    QCOMPARE(editing.state(), QProcess::Running);
    input({ QStringLiteral("key Return") });
    const CaptureRun done = finishCapture(editing, 20000);
    QCOMPARE(done.status, 0);
    QCOMPARE(done.out, out);

    const QImage marked = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(marked.size(), picture.size());
    const QRgb red = qRgb(220, 30, 30);
    QCOMPARE(marked.pixel(120, 80), red);
    QCOMPARE(marked.pixel(360, 40), red);
    QCOMPARE(marked.pixel(460, 100), red);
    QCOMPARE(marked.pixel(420, 100), picture.pixel(420, 100));
    QCOMPARE(marked.pixel(160, 290), red);
    QVERIFY(marked.copy(300, 300, 40, 30) != picture.copy(300, 300, 40, 30));
    // Every pixel away from the marks is the picture's, the deleted step's place included.
    QRegion marks;
    marks += QRect(30, 30, 185, 105);
    marks += QRect(294, 34, 172, 132);
    marks += QRect(142, 282, 36, 36);
    marks += QRect(296, 296, 60, 40);
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            differing += !marks.contains(QPoint(x, y)) && marked.pixel(x, y) != picture.pixel(x, y);
    QCOMPARE(differing, 0);
}

void TestE2EEditor::filesThatAreNoPictureAreRefused()
{
    start();
    const auto write = [this](const QString& name, const QByteArray& data) {
        QFile file(m_home->root + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return file.fileName();
    };
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Pictures::pattern(QSize(300, 200)).save(&buffer, "PNG");
    }
    const QStringList refused { write(QStringLiteral("notes.png"), "not a picture at all"),
        write(QStringLiteral("empty.png"), {}), write(QStringLiteral("cut.png"), png.left(png.size() / 3)),
        write(QStringLiteral("huge.png"), pngHeaderOnly(QSize(20000, 20000))),
        m_home->root + QStringLiteral("/missing.png") };
    for (const QString& file : refused) {
        const CaptureRun run = edit({ file });
        QVERIFY2(run.status == 1 && run.err.contains(QFileInfo(file).fileName()), qPrintable(file + run.err));
    }
    // A relative name is the caller's folder's; nothing was opened meanwhile.
    QCOMPARE(edit({ QStringLiteral("--path") }).status, 3);
}

void TestE2EEditor::marksOnTheFrozenScreen()
{
    // A picture on the screen, frozen by a drag with editing on.
    const QImage picture = Pictures::pattern(QSize(640, 400));
    QLabel shown;
    shown.setWindowFlags(Qt::FramelessWindowHint);
    shown.setPixmap(QPixmap::fromImage(picture));
    shown.move(200, 150);
    shown.show();
    std::optional<QPoint> at;
    QTRY_VERIFY_WITH_TIMEOUT((at = placeOnScreen(picture)).has_value(), 10000);
    start();
    const QString out = m_home->root + QStringLiteral("/marked.png");
    QProcess capturing;
    capturing.setProcessEnvironment(m_home->environment(m_desk.environment()));
    capturing.start(Program,
        { QStringLiteral("capture"), QStringLiteral("--source"), QStringLiteral("drag"),
            QStringLiteral("--edit"), QStringLiteral("--path"), out });
    // Frozen and darkened: the picture no longer shows as it is.
    QTRY_VERIFY_WITH_TIMEOUT(!placeOnScreen(picture), 20000);
    const auto point
        = [&at](int x, int y) { return QStringLiteral("%1 %2").arg(at->x() + x).arg(at->y() + y); };
    // The drag stays open for marks: a rectangle (R), then the bottom right handle (just outside the
    // corner) takes the selection 40 further right and 20 further down; undone and done again.
    input({ QStringLiteral("mousemove ") + point(40, 40), QStringLiteral("mousedown 1"),
        QStringLiteral("mousemove ") + point(240, 200), QStringLiteral("mousemove ") + point(440, 340),
        QStringLiteral("mouseup 1"), QStringLiteral("key r"), QStringLiteral("mousemove ") + point(100, 140),
        QStringLiteral("mousedown 1"), QStringLiteral("mousemove ") + point(150, 160),
        QStringLiteral("mousemove ") + point(200, 220), QStringLiteral("mouseup 1"),
        QStringLiteral("mousemove ") + point(444, 344), QStringLiteral("mousedown 1"),
        QStringLiteral("mousemove ") + point(464, 354), QStringLiteral("mousemove ") + point(484, 364),
        QStringLiteral("mouseup 1"), QStringLiteral("key ctrl+z"), QStringLiteral("key ctrl+shift+z") });
    // Escape with marks asks; No (the default) keeps them.
    input({ QStringLiteral("key Escape") });
    QTest::qWait(500);
    input({ QStringLiteral("key Return") });
    QTest::qWait(300);
    QCOMPARE(capturing.state(), QProcess::Running);
    input({ QStringLiteral("key Return") });
    const CaptureRun done = finishCapture(capturing, 20000);
    QCOMPARE(done.status, 0);
    QCOMPARE(done.out, out);

    const QImage marked = QImage(out).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(marked.size(), QSize(440, 320));
    const QImage taken = picture.copy(40, 40, 440, 320);
    // The rectangle where it was drawn on the screen; everything else as the screen showed it.
    QCOMPARE(marked.pixel(60, 130), qRgb(220, 30, 30));
    QCOMPARE(marked.pixel(160, 100), qRgb(220, 30, 30));
    QRegion mark(QRect(56, 96, 108, 88));
    int differing = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            differing += !mark.contains(QPoint(x, y)) && marked.pixel(x, y) != taken.pixel(x, y);
    QCOMPARE(differing, 0);
}

void TestE2EEditor::saveAsWritesWhereTheDialogSays()
{
    const QImage picture = Pictures::pattern(QSize(400, 300));
    const QString file = m_home->root + QStringLiteral("/picture.png");
    QVERIFY(picture.save(file));
    start();
    QProcess editing;
    editing.setProcessEnvironment(m_home->environment(m_desk.environment()));
    editing.start(Program, { QStringLiteral("edit"), file });
    std::optional<QPoint> at;
    QTRY_VERIFY_WITH_TIMEOUT((at = placeOnScreen(picture)).has_value(), 20000);
    // A filled rectangle (R, F), then Save as (Ctrl+Shift+S) to a name without an extension: the type chosen
    // in the dialog (PNG, the first) gives it one.
    const QString saved = m_home->root + QStringLiteral("/saved copy");
    input({ QStringLiteral("key r"), QStringLiteral("key f"),
        QStringLiteral("mousemove %1 %2").arg(at->x() + 50).arg(at->y() + 50), QStringLiteral("mousedown 1"),
        QStringLiteral("mousemove %1 %2").arg(at->x() + 100).arg(at->y() + 80),
        QStringLiteral("mousemove %1 %2").arg(at->x() + 150).arg(at->y() + 150), QStringLiteral("mouseup 1"),
        QStringLiteral("key ctrl+shift+s") });
    // Typed only once the dialog shows: before, the letters would be the editor's tool keys.
    QVERIFY(QTest::qWaitFor(
        [this] {
            return m_desk.run(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Save As") });
        },
        20000));
    QTest::qWait(300);
    QVERIFY(m_desk.run(QStringLiteral("xdotool"), { QStringLiteral("type"), saved }));
    input({ QStringLiteral("key Return") });
    const CaptureRun done = finishCapture(editing, 20000);
    QCOMPARE(done.status, 0);
    QCOMPARE(done.out, saved + QStringLiteral(".png"));
    QImageReader reader(done.out);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage written = reader.read();
    QCOMPARE(written.size(), picture.size());
    const QColor inside = written.pixelColor(100, 100);
    QCOMPARE(inside, QColor(220, 30, 30));
}

QImage TestE2EEditor::editFile(const QString& file, const QImage& picture, const QString& out,
    const std::function<QStringList(std::function<QString(int, int)>)>& steps)
{
    QProcess editing;
    editing.setProcessEnvironment(m_home->environment(m_desk.environment()));
    editing.start(Program, { QStringLiteral("edit"), file, QStringLiteral("--path"), out });
    std::optional<QPoint> at;
    if (!QTest::qWaitFor([&] { return (at = placeOnScreen(picture)).has_value(); }, 20000))
        return {};
    input(steps([&at](int x, int y) { return QStringLiteral("%1 %2").arg(at->x() + x).arg(at->y() + y); }));
    input({ QStringLiteral("key Return") });
    const CaptureRun done = finishCapture(editing, 20000);
    if (done.status != 0 || done.out != out)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

void TestE2EEditor::marksStayObjectsAcrossFilesAndRedactionsStayHidden()
{
    const QImage picture = Pictures::pattern(QSize(640, 400));
    const QString file = m_home->root + QStringLiteral("/picture.png");
    QVERIFY(picture.save(file));
    start();
    const auto drag = [](const QString& from, const QString& to) {
        return QStringList { QStringLiteral("mousemove ") + from, QStringLiteral("mousedown 1"),
            QStringLiteral("mousemove ") + to, QStringLiteral("mousemove ") + to,
            QStringLiteral("mouseup 1") };
    };
    // An arrow (the first tool), a rectangle (R) and a redaction (D).
    const QString first = m_home->root + QStringLiteral("/first.png");
    const QImage marked = editFile(file, picture, first, [&](auto point) {
        return drag(point(40, 40), point(200, 120)) + QStringList { QStringLiteral("key r") }
        + drag(point(300, 40), point(420, 120)) + QStringList { QStringLiteral("key d") }
        + drag(point(100, 250), point(250, 330));
    });
    QVERIFY(!marked.isNull());
    const QRect redacted(100, 250, 150, 80);
    QCOMPARE(marked.pixel(150, 300), qRgb(220, 30, 30));
    // Opened again: the arrow moved 300 right and 200 down, the rectangle deleted.
    const QString second = m_home->root + QStringLiteral("/second.png");
    const QImage edited = editFile(first, marked, second, [&](auto point) {
        return QStringList { QStringLiteral("key v") } + drag(point(120, 80), point(420, 280))
            + QStringList { QStringLiteral("mousemove ") + point(360, 40), QStringLiteral("click 1"),
                  QStringLiteral("key Delete") };
    });
    QVERIFY(!edited.isNull());
    QCOMPARE(edited.pixel(420, 280), qRgb(220, 30, 30));
    // Everything but the moved arrow and the redaction is the picture as captured, exactly: under the
    // arrow's and the rectangle's old places too.
    QRegion kept(edited.rect());
    kept -= QRect(330, 230, 180, 100);
    kept -= redacted;
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            differing += kept.contains(QPoint(x, y)) && edited.pixel(x, y) != picture.pixel(x, y);
    QCOMPARE(differing, 0);
    // Every mark deleted: the captured pixels, but for what the redaction destroyed for good.
    const QString third = m_home->root + QStringLiteral("/third.png");
    const QImage plain = editFile(second, edited, third, [](auto) {
        return QStringList { QStringLiteral("key v"), QStringLiteral("key ctrl+a"),
            QStringLiteral("key Delete") };
    });
    QVERIFY(!plain.isNull());
    QCOMPARE(plain.copy(0, 0, 640, 250), picture.copy(0, 0, 640, 250));
    QCOMPARE(plain.pixel(150, 300), qRgb(220, 30, 30));
    // No file of the three holds a row of the redacted pixels, in what shows or in the kept marks.
    for (const QString& name : { first, second, third }) {
        QFile written(name);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        const QImage rgb = picture.copy(redacted).convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < rgb.height(); y += 7)
            QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char*>(rgb.constScanLine(y)), 30)));
    }
}

void TestE2EEditor::sensitiveTextIsFoundAndHidden()
{
    // Secrets among ordinary lines, in a size the recognition reads.
    QImage picture(720, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QStringList lines { QStringLiteral("Meeting on 14.12.2026 at 12:30 in room 4"),
        QStringLiteral("Write to jane.doe@example.com today"), QStringLiteral("Version 3.11.7 is out"),
        QStringLiteral("Card 4111 1111 1111 1111 expires soon"),
        QStringLiteral("token ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8") };
    {
        QPainter painter(&picture);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(20, 50 + int(i) * 50, lines[i]);
    }
    const QString file = m_home->root + QStringLiteral("/secrets.png");
    QVERIFY(picture.save(file));
    start();
    QProcess editing;
    editing.setProcessEnvironment(m_home->environment(m_desk.environment()));
    const QString out = m_home->root + QStringLiteral("/hidden.png");
    editing.start(Program, { QStringLiteral("edit"), file, QStringLiteral("--path"), out });
    std::optional<QPoint> at;
    QTRY_VERIFY_WITH_TIMEOUT((at = placeOnScreen(picture)).has_value(), 20000);
    input({ QStringLiteral("mousemove %1 %2").arg(at->x() + 5).arg(at->y() + 5),
        QStringLiteral("key shift+d") });
    // The proposals show as dashed boxes round what was found.
    const QRect shown(*at, picture.size());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(shown);
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if (screen.pixel(x, y) == qRgb(255, 140, 0))
                        return true;
            return false;
        }(),
        60000);
    // Enter hides them all, the next delivers.
    input({ QStringLiteral("key Return") });
    QTest::qWait(300);
    input({ QStringLiteral("key Return") });
    const CaptureRun done = finishCapture(editing, 20000);
    QCOMPARE(done.status, 0);
    const QImage hidden = QImage(out).convertToFormat(QImage::Format_RGB32);
    // Each secret's line holds a solid run of the redaction's colour; the ordinary lines are untouched.
    const auto redactedIn = [&hidden](int line) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < hidden.width(); ++x) {
            run = hidden.pixel(x, 50 + line * 50 - 6) == qRgb(220, 30, 30) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest >= 80;
    };
    for (int line : { 1, 3, 4 })
        QVERIFY2(redactedIn(line), qPrintable(lines[line]));
    for (int line : { 0, 2 })
        QCOMPARE(hidden.copy(0, 20 + line * 50, 720, 40), picture.copy(0, 20 + line * 50, 720, 40));
}

LUMETRA_X11_TEST_MAIN(TestE2EEditor, XDesk::Server::Xvfb, true)
#include "tst_e2e_editor.moc"
