// The advanced setup: edge marks and black-mark lengths of known profiles,
// gap and black-mark training from a box, the analysis of a picture whose
// rows are libzint-encoded symbols and blanks (each row decoded alone), the
// bitmap and capture files, and a capture from the simulated reader that
// runs off the window's thread and can be cancelled.
#include "ActionsPrompt.h"
#include "RunThread.h"
#include "SetupForm.h"

#include "qt_application.h"
#include "queue_reader.h"
#include "test_symbols.h"

#include <kestrel.h>
#include <reader.h>
#include <reader_sim.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <thread>

namespace {

using Profile = std::array<uint8_t, kPictureWidth>;

// White paper (200) with dark marks (40) of the given starts and widths,
// each edge a ramp over four samples as a reader's spot blurs it.
Profile Marks(const std::vector<std::pair<int, int>> &marks, int white = 200, int dark = 40)
{
    Profile p;
    p.fill(static_cast<uint8_t>(white));
    for (const auto &[start, width] : marks) {
        for (int i = start - 2; i < start + width + 2; ++i) {
            const double down = std::clamp((i - (start - 2)) / 4.0, 0.0, 1.0);
            const double up = std::clamp((start + width + 2 - i) / 4.0, 0.0, 1.0);
            const double level = std::min(down, up);
            p[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(white - (white - dark) * level));
        }
    }
    return p;
}

std::vector<int> Positions(const TEdgeMarks &marks, uint8_t kind)
{
    std::vector<int> at;
    for (int i = 0; i < kPictureWidth; ++i)
        if (marks[static_cast<size_t>(i)] == kind)
            at.push_back(i);
    return at;
}

}  // namespace

// A dark mark gives one falling edge where it begins and one rising edge
// where it ends; the black-mark length is its width, whatever lies outside
// the window.
TEST(EdgeMarks, MarksOfKnownWidths)
{
    for (const int width : {12, 50, 121}) {
        SCOPED_TRACE(width);
        const Profile p = Marks({{300, 30}, {900, width}});
        const TEdgeMarks marks = FindEdges(p, 14);
        const std::vector<int> falling = Positions(marks, kFallingEdge), rising = Positions(marks, kRisingEdge);
        ASSERT_EQ(falling.size(), 2u);
        ASSERT_EQ(rising.size(), 2u);
        EXPECT_NEAR(falling[1], 900, 1);
        EXPECT_NEAR(rising[1], 900 + width, 1);
        EXPECT_EQ(BlackMarkLength(marks, 600, 1500), rising[1] - falling[1]);
        EXPECT_EQ(BlackMarkLength(marks, 0, 2047), rising[0] - falling[0]);  // the first pair
    }
    // A rising edge with no falling one before it in the window counts not;
    // crossed or empty windows give 0.
    const TEdgeMarks marks = FindEdges(Marks({{900, 50}}), 14);
    EXPECT_EQ(BlackMarkLength(marks, 920, 2047), 0);
    EXPECT_EQ(BlackMarkLength(marks, 1500, 600), 0);
    EXPECT_EQ(BlackMarkLength(marks, 900, 900), 0);
}

// Ripples below the noise band are no edges; a zero lead-in (samples before
// the reader's first) is skipped; a flat profile has none.
TEST(EdgeMarks, NoiseBandAndLeadIn)
{
    Profile ripple;
    for (int i = 0; i < kPictureWidth; ++i)
        ripple[static_cast<size_t>(i)] = static_cast<uint8_t>(150 + ((i / 6) % 2 ? 6 : -6));
    EXPECT_TRUE(Positions(FindEdges(ripple, 14), kRisingEdge).empty());
    EXPECT_TRUE(Positions(FindEdges(ripple, 14), kFallingEdge).empty());
    EXPECT_FALSE(Positions(FindEdges(ripple, 0), kRisingEdge).empty());

    Profile leadIn = Marks({{900, 50}});
    std::fill(leadIn.begin(), leadIn.begin() + 100, 0);
    const TEdgeMarks marks = FindEdges(leadIn, 14);
    EXPECT_EQ(Positions(marks, kFallingEdge).size(), 1u);  // not the step up from the lead-in
    EXPECT_EQ(BlackMarkLength(marks, 0, 2047), 50);

    Profile flat;
    flat.fill(0);
    EXPECT_EQ(Positions(FindEdges(flat, 14), kRisingEdge).size() + Positions(FindEdges(flat, 14), kFallingEdge).size(),
              0u);
}

namespace {

QImage PictureOf(const std::vector<Profile> &rows)
{
    QImage picture = NewPicture(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        SetPictureRow(picture, static_cast<int>(r), rows[r]);
    return picture;
}

Profile Level(int mean, int swing)
{
    Profile p;
    for (int i = 0; i < kPictureWidth; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(mean + (i % 2 ? swing : -swing));
    return p;
}

}  // namespace

// Gap training over the box: the mean and deviation of every sample in it,
// a deviation below 8 raised to 8; the box stays inside the picture however
// far the mouse went; without a box, or with the lines crossed, nothing is
// trained.
TEST(SetupTraining, GapFromTheBox)
{
    const struct {
        int mean, swing, trainedMean, trainedDeviation;
    } cases[] = {{115, 2, 115, 8}, {60, 12, 60, 12}, {30, 0, 30, 8}};
    for (const auto &c : cases) {
        TJobOptions o;
        TSetupPresenter setup(o);
        setup.SetPicture(PictureOf({Level(200, 0), Level(c.mean, c.swing), Level(c.mean, c.swing), Level(200, 0)}));
        EXPECT_FALSE(setup.Train());
        setup.DragBox({100, 1}, {400, 2});
        ASSERT_TRUE(setup.Train());
        EXPECT_EQ(setup.meanText, QString::number(c.trainedMean));
        EXPECT_EQ(setup.stdDevText, QString::number(c.trainedDeviation));
        TJobOptions out;
        setup.TakeTrainingValues(out);
        EXPECT_EQ(out.TrMean, c.trainedMean);
        EXPECT_EQ(out.TrStdDev, c.trainedDeviation);
        EXPECT_TRUE(out.TrGap);
    }
    TSetupPresenter setup{TJobOptions{}};
    setup.SetPicture(PictureOf({Level(100, 0), Level(100, 0)}));
    setup.DragBox({-50, -40}, {5000, 900});
    EXPECT_EQ(setup.Box(), QRect(QPoint(0, 0), QPoint(2047, 1)));
    EXPECT_TRUE(setup.Train());
    EXPECT_EQ(setup.meanText, QStringLiteral("100"));
    setup.SetLines(1600, 400);
    EXPECT_FALSE(setup.Train());
}

// Black-mark training: the rounded average of the lengths found in the
// box's rows, or 50 when no row has a falling-then-rising pair; the edges
// in the box are painted.
TEST(SetupTraining, BlackMarkLength)
{
    TJobOptions o;
    o.TrGap = false;
    o.TrBlack = 77;
    {
        TSetupPresenter setup(o);
        setup.SetPicture(PictureOf({Marks({{800, 40}}), Marks({{800, 45}}), Marks({{800, 40}}), Marks({{820, 200}})}));
        setup.DragBox({700, 0}, {900, 2});
        ASSERT_TRUE(setup.Train());
        EXPECT_EQ(setup.blackText, QStringLiteral("42"));  // 40, 45, 40
        const QRgb falling = setup.Picture().pixel(800, 0);
        EXPECT_EQ(qRed(falling), 255);
        EXPECT_EQ(qGreen(falling), 127);
        EXPECT_EQ(qAlpha(falling), Marks({{800, 40}})[800]);  // the sample stays
    }
    TSetupPresenter setup(o);
    setup.SetPicture(PictureOf({Level(180, 0), Level(180, 0), Marks({{1000, 400}})}));
    setup.DragBox({700, 0}, {1100, 2});  // the last row's mark does not end in the box
    ASSERT_TRUE(setup.Train());
    EXPECT_EQ(setup.blackText, QStringLiteral("50"));
    TJobOptions out;
    setup.TakeTrainingValues(out);
    EXPECT_EQ(out.TrBlack, 50);
    EXPECT_FALSE(out.TrGap);
}

// The analysis lists every row once: gap rows (by mean and deviation, or by
// black-mark length), rows that decoded with their text and grade, and rows
// that did not; gap rows are painted blue. Edits that are no integers are
// refused and change nothing.
TEST(SetupAnalysis, ListsAndPaintsEachRow)
{
    TJobOptions o;
    o.TrMean = 48;
    o.TrStdDev = 4;
    TSetupPresenter setup(o);
    setup.SetPicture(PictureOf({Level(48, 1), Level(200, 0), Level(120, 0), Level(48, 30)}));
    const auto decoder = [](std::span<const uint8_t, kPictureWidth> samples) {
        TRowDecode d;
        d.decoded = samples[0] == 120;
        d.text = QStringLiteral("5901234123457");
        d.grade = 3.6f;
        return d;
    };
    setup.meanText = QStringLiteral("4x");
    EXPECT_EQ(setup.Analyse(decoder), QStringLiteral("Invalid training parameters!"));
    EXPECT_TRUE(setup.List().isEmpty());
    setup.meanText = QStringLiteral("48");
    EXPECT_EQ(setup.Analyse(decoder), QString());
    EXPECT_EQ(setup.List(), (QStringList{"0:  Gap - Ave: 48, StdDev: 1.00", "1:  Not decoded",
                                         "2:  5901234123457, grade 4", "3:  Not decoded"}));
    // Blue where no decode mark was painted over it; grey rows otherwise.
    int blue = 0;
    for (int x = 0; x < kPictureWidth; ++x)
        blue += setup.Picture().pixel(x, 0) == qRgba(0, 0, 255, setup.Picture().pixel(x, 0) >> 24);
    EXPECT_GT(blue, kPictureWidth / 2);
    // A second analysis starts from the grey picture and lists the same.
    const QStringList first = setup.List();
    EXPECT_EQ(setup.Analyse(decoder), QString());
    EXPECT_EQ(setup.List(), first);
    setup.Reset();
    EXPECT_TRUE(setup.List().isEmpty());
    EXPECT_EQ(setup.Picture().pixel(5, 2), qRgba(120, 120, 120, 120));

    setup.trainGap = false;
    setup.blackText = QStringLiteral("50");
    setup.SetPicture(PictureOf({Marks({{1000, 52}}), Marks({{1000, 60}})}));
    EXPECT_EQ(setup.Analyse(decoder), QString());
    EXPECT_EQ(setup.List(), (QStringList{"0:  Gap - Black mark length: 52", "1:  Not decoded"}));
    // The row under the mouse finds its line.
    setup.MoveMouse({10, 1});
    EXPECT_EQ(setup.MouseText(), QStringLiteral("Mouse (X, Y): (10, 1)"));
    EXPECT_EQ(setup.ListLineOfCurrentRow(), 1);
}

namespace {

Profile Ean(const std::string &data)
{
    const std::vector<uint8_t> v = queue_reader::EanScan(data, 300);
    Profile profile{};
    std::copy_n(v.begin(), std::min<size_t>(v.size(), kPictureWidth), profile.begin());
    return profile;
}

void StartQueueReader(TReaderInfo &reader, int timeoutMs = 0)
{
    queue_reader::Start(reader, timeoutMs);
}

}  // namespace

// Through the core: each row decodes to what libzint encoded, and a blank
// row after a decoded one is "Not decoded" (each row has the store to
// itself), never the row before it.
TEST(SetupAnalysis, RowsDecodeThroughTheCore)
{
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(StartQueueReader(reader));
    const std::string a = "590123412345", b = "400638133393";
    TJobOptions o;
    TSetupPresenter setup(o, reader);
    setup.SetPicture(PictureOf({Ean(a), Level(200, 0), Ean(b), Level(200, 0)}));
    ASSERT_EQ(setup.Analyse(DecodeRowWithCore), QString());
    const QStringList list = setup.List();
    ASSERT_EQ(list.size(), 4) << list.join(u'\n').toStdString();
    const auto decoded = [](int row, const std::string &data) {
        return QStringLiteral("%1:  %2, grade ").arg(row).arg(
            QString::fromStdString(scan_support::encode_row(BARCODE_EANX, data).text));
    };
    EXPECT_TRUE(list[0].startsWith(decoded(0, a))) << list[0].toStdString();
    EXPECT_EQ(list[1], QStringLiteral("1:  Not decoded"));
    EXPECT_TRUE(list[2].startsWith(decoded(2, b))) << list[2].toStdString();
    EXPECT_EQ(list[3], QStringLiteral("3:  Not decoded"));
    reader_stop();
    qv::reader_sim::clear_test_readers();
}

// The bitmap keeps the samples in A through a save and a load; a bitmap
// whose A is 0 everywhere (or that has none) gives its red channel as the
// samples, and analyses as such.
TEST(SetupFiles, BitmapsKeepTheSamples)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture = PictureOf({Marks({{700, 60}}), Level(90, 3)});
    picture.setPixel(5, 1, qRgba(1, 2, 3, 90));  // a painted pixel keeps its colour and sample
    QString error;
    const QString path = dir.filePath(QStringLiteral("capture.bmp"));
    ASSERT_TRUE(SavePicture(picture, path, &error)) << error.toStdString();
    const QImage back = LoadPicture(path, &error);
    ASSERT_EQ(back.size(), picture.size());
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(PictureRow(back, row), PictureRow(picture, row));
    EXPECT_EQ(back.pixel(5, 1), qRgba(1, 2, 3, 90));

    // A as 0, the sample in R only: as a 32-bit bitmap and as a 24-bit one.
    QImage red(kPictureWidth, 2, QImage::Format_ARGB32);
    const Profile samples = Marks({{1000, 80}});
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < kPictureWidth; ++x)
            red.setPixel(x, row, qRgba(samples[static_cast<size_t>(x)], 7, 7, 0));
    const QString noSample = dir.filePath(QStringLiteral("red32.bmp"));
    ASSERT_TRUE(SavePicture(red, noSample, &error));
    const QString rgb = dir.filePath(QStringLiteral("red24.bmp"));
    ASSERT_TRUE(red.convertToFormat(QImage::Format_RGB888).save(rgb, "BMP"));
    for (const QString &file : {noSample, rgb}) {
        const QImage loaded = LoadPicture(file, &error);
        ASSERT_FALSE(loaded.isNull()) << error.toStdString();
        EXPECT_EQ(PictureRow(loaded, 1), samples) << file.toStdString();
        TJobOptions o;
        o.TrGap = false;
        o.TrBlack = 80;
        TSetupPresenter setup(o);
        setup.SetPicture(loaded);
        ASSERT_EQ(setup.Analyse([](auto) { return TRowDecode{}; }), QString());
        EXPECT_EQ(setup.List().first(), QStringLiteral("0:  Gap - Black mark length: 80"));
    }
    EXPECT_TRUE(LoadPicture(dir.filePath(QStringLiteral("missing.bmp")), &error).isNull());
}

// The capture file: the reader's record, then each row's width and samples
// and a "0" line.
TEST(SetupFiles, CaptureText)
{
    reader_record r{};
    r.SerialNumber = 0x3C01;
    r.FirmwareVers = 2;
    r.ProgChecksum = 3;
    r.BootCheckSum = 4;
    r.Resolution = 100;
    r.Wavelength = 660;
    r.SizeOfSample = 25000;
    r.NumOfSamples = 2048;
    r.ReaderType = 2;
    r.MotivePower = 4;
    r.calmin = 10;
    r.calmax = 250;
    r.admin = 0;
    r.admax = 255;
    r.lastcal = 1234567;
    Profile p{};
    p[0] = 7;
    p[2047] = 255;
    const QByteArray text = CaptureText(PictureOf({p}), r);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "rip=15361,2,3,4 100,660,25000,2048 2,4 10,250,0,255 1234567\r");
    EXPECT_TRUE(lines[1].startsWith("2048 7 0 0 ")) << lines[1].left(20).toStdString();
    EXPECT_TRUE(lines[1].endsWith(" 0 255\r"));
    EXPECT_EQ(lines[1].count(' '), 2048);
    EXPECT_EQ(lines[2], "0\r");
    EXPECT_EQ(lines[3], "");
}

// The number of scans: digits only; 0 captures nothing. A capture through
// the reader library keeps each 2048-sample profile in its row and leaves a
// failed scan's row filled; cancelling stops it.
TEST(SetupCapture, RowsFromTheReader)
{
    TSetupPresenter setup{TJobOptions{}};
    QString error;
    for (const char *bad : {"", "1a", "-1", " 5"}) {
        setup.scansText = QString::fromLatin1(bad);
        EXPECT_FALSE(setup.ScanCount(&error)) << bad;
        EXPECT_EQ(error, QStringLiteral("Invalid number of scans!"));
    }
    setup.scansText = QStringLiteral("0");
    EXPECT_EQ(setup.ScanCount(&error), 0);

    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(StartQueueReader(reader));
    const Profile a = Ean("590123412345"), b = Level(100, 5);
    push_scan({a.begin(), a.end()});
    push_event({{}, 0, READER_TIMEOUT});
    push_scan({b.begin(), b.end()});
    push_scan(std::vector<uint8_t>(1000, 90));  // not a whole profile
    push_scan({b.begin(), b.end()});

    TLibraryReader library;
    std::atomic<bool> cancel = false;
    setup.BeginCapture(5);
    EXPECT_FALSE(setup.LinesShown());
    EXPECT_EQ(CaptureScans(library, 5, cancel, [&setup](const TCaptureRow &row) { setup.CaptureRow(row); }), 5);
    setup.EndCapture();
    EXPECT_TRUE(setup.LinesShown());
    EXPECT_EQ(PictureRow(setup.Picture(), 0), a);
    EXPECT_EQ(PictureRow(setup.Picture(), 2), b);
    EXPECT_EQ(PictureRow(setup.Picture(), 4), b);
    for (const int failed : {1, 3}) {
        EXPECT_EQ(PictureRow(setup.Picture(), failed), Profile{}) << failed;  // the fill has no sample
        EXPECT_NE(setup.Picture().pixel(7, failed), 0u);
    }

    push_scan({a.begin(), a.end()});
    int rows = 0;
    EXPECT_EQ(CaptureScans(library, 100, cancel,
                           [&](const TCaptureRow &) {
                               if (++rows == 1)
                                   cancel = true;
                           }),
              1);
    reader_stop();
    clear_test_readers();
}

namespace {

void Shot(QWidget &widget, const char *name)
{
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        widget.grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
}

}  // namespace

// The window captures on a thread of its own: the window's thread keeps
// handling events while the reader waits, Scan again cancels, and the rows
// taken so far stay. Then an analysis through the window, and pictures of
// the windows.
TEST(SetupWindow, CaptureOffTheWindowThreadAndCancel)
{
    qv_test::EnsureApplication("runwatch");
    using namespace qv::reader_sim;
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(StartQueueReader(reader, 200));
    std::vector<Profile> rows;
    for (const std::string data : {"590123412345", "400638133393"})
        for (int i = 0; i < 3; ++i)
            rows.push_back(Ean(data));
    rows.push_back(Level(48, 2));
    rows.push_back(Level(48, 2));
    for (const Profile &p : rows)
        push_scan({p.begin(), p.end()});

    TJobOptions o;
    o.TrMean = 48;
    TLibraryReader library;
    TSetupWindow window(o, reader, library);
    window.resize(1000, 640);
    window.show();
    window.Scan();
    ASSERT_TRUE(window.Capturing());
    // The queue runs dry: the reader waits out its time-out on each call
    // while the window's thread stays free.
    QElapsedTimer timer;
    timer.start();
    while (queued_events() > 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    timer.restart();
    int turns = 0;
    while (timer.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ++turns;
    }
    EXPECT_GT(turns, 10);
    EXPECT_TRUE(window.Capturing());
    window.Scan();  // "Cancel"
    EXPECT_FALSE(window.Capturing());
    ASSERT_TRUE(window.Presenter().HasPicture());
    EXPECT_EQ(window.Presenter().Picture().height(), 500);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(PictureRow(window.Presenter().Picture(), static_cast<int>(i)), rows[i]) << i;

    window.findChild<QCheckBox *>()->setChecked(true);
    window.Analyse();
    const QStringList list = window.Presenter().List();
    ASSERT_GE(list.size(), 8);
    EXPECT_TRUE(list[0].startsWith(QStringLiteral("0:  5901234123457, grade "))) << list[0].toStdString();
    EXPECT_TRUE(list[3].startsWith(QStringLiteral("3:  4006381333931, grade "))) << list[3].toStdString();
    EXPECT_TRUE(list[6].startsWith(QStringLiteral("6:  Gap - Ave: 48, StdDev: 2."))) << list[6].toStdString();
    window.Presenter().DragBox({400, 6}, {1400, 7});
    window.Presenter().MoveMouse({812, 6});
    window.Train();
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("mean"))->text(), QStringLiteral("48"));
    Shot(window, "runwatch-advanced-setup.png");

    TGraphWindow graph(PictureRow(window.Presenter().Picture(), 0), 0);
    graph.show();
    Shot(graph, "runwatch-scan-graph.png");

    TActionWindow prompt;
    prompt.show();
    Shot(prompt, "runwatch-action.png");
    // Every text of the prompt fits.
    for (QLabel *label : prompt.findChildren<QLabel *>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    for (QPushButton *button : prompt.findChildren<QPushButton *>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    window.close();
    TJobOptions out;
    window.TakeTrainingValues(out);
    EXPECT_EQ(out.TrMean, 48);
    reader_stop();
    clear_test_readers();
}

// The analysis list is dragged aside to show the rows it covers: it follows
// the mouse and stays inside the picture area, a click still chooses its
// line and does not move it, the place is kept when the window is resized
// and a new analysis puts the list back in its own place.
TEST(SetupWindow, AnalysisListIsDraggedWithinThePictureArea)
{
    qv_test::EnsureApplication("runwatch");
    TReaderInfo reader{};
    ASSERT_NO_FATAL_FAILURE(StartQueueReader(reader));
    TJobOptions o;
    o.TrMean = 48;
    TLibraryReader library;
    TSetupWindow window(o, reader, library);
    window.resize(760, 560);  // within the offscreen screen
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<Profile> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(Level(i % 2 ? 48 : 200, 1));
    window.Presenter().SetPicture(PictureOf(rows));
    window.Analyse();
    auto *list = window.findChild<QListWidget *>();
    ASSERT_TRUE(list && list->isVisible());
    QWidget *area = list->parentWidget();
    const QPoint home = list->pos();
    EXPECT_EQ(home, QPoint(10, area->height() - 10 - list->height()));

    // Press on a line, drag; positions in the picture area, which stays.
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->viewport()->mapFrom(area, from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(list->viewport(), list->viewport()->mapFrom(area, from + (to - from) * step / 4));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->viewport()->mapFrom(area, to));
    };
    const QPoint grip = home + QPoint(20, 8);
    drag(grip, grip + QPoint(300, -150));
    EXPECT_EQ(list->pos(), home + QPoint(300, -150));
    // Far past the area's corner: it stops at the edge.
    drag(list->pos() + QPoint(20, 8), list->pos() + QPoint(20 + 5000, 8 - 5000));
    EXPECT_EQ(list->pos(), QPoint(area->width() - list->width(), 0));

    // A click chooses a line where the list is.
    const QPoint at = list->pos();
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->pos(), at);

    // Smaller, the window keeps the list in sight where it was dragged.
    window.resize(560, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->pos(), QPoint(area->width() - list->width(), 0));
    EXPECT_TRUE(QRect(QPoint(), area->size()).contains(list->geometry()));

    window.Analyse();
    EXPECT_EQ(list->pos(), QPoint(10, area->height() - 10 - list->height()));
    window.close();
    reader_stop();
    qv::reader_sim::clear_test_readers();
}

// The prompt from the run thread: shown without waiting, answered on the
// window's thread; closing it at the end of a run is no answer.
TEST(SetupWindow, ActionPromptAcrossThreads)
{
    qv_test::EnsureApplication("runwatch");
    for (const char *button : {"yes", "no"}) {
        TActionPrompt prompt;
        std::thread run([&prompt] { prompt.Show(); });
        run.join();
        EXPECT_TRUE(prompt.Shown());
        EXPECT_FALSE(prompt.AnsweredYes());
        QCoreApplication::processEvents();
        ASSERT_NE(prompt.Window(), nullptr);
        EXPECT_TRUE(prompt.Window()->isVisible());
        EXPECT_EQ(prompt.Window()->windowTitle(), QStringLiteral("Action"));
        prompt.Show();  // shown already: no second window, no new answer
        prompt.Window()->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        EXPECT_FALSE(prompt.Shown());
        EXPECT_EQ(prompt.AnsweredYes(), std::string(button) == "yes");
        EXPECT_FALSE(prompt.Window()->isVisible());
    }
    TActionPrompt prompt;
    prompt.Show();
    QCoreApplication::processEvents();
    prompt.Close();
    EXPECT_FALSE(prompt.Shown());
    QCoreApplication::processEvents();
    EXPECT_FALSE(prompt.Window()->isVisible());
    EXPECT_FALSE(prompt.AnsweredYes());
}
