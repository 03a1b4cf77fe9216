/*
 * Holds the setup rules that run without a window: finding edges and black mark lengths in a
 * 2048-sample profile, keeping a capture as a 32-bit picture whose A byte holds each sample while
 * B, G and R hold a display colour, and reading and writing that picture as a bitmap file.
 * Captures come from the reader row by row through CaptureScans, and TSetupPresenter stores each
 * row with SetPictureRow. Its analyses read the samples back with PictureRow and paint only B, G
 * and R, so the samples survive any number of analyses. Training reads the box the mouse dragged
 * and turns it into the gap parameters that TakeTrainingValues hands back to the options.
 */
#include "SetupFormRules.h"

#include "BoundedRead.h"

#include "SafeSave.h"
#include "ScanUtils.h"
#include "Segmenter.h"
#include "TextFormat.h"

#include <kestrel.h>
#include <reader.h>

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

// Leading zero samples are skipped: differences start only past the first non-zero sample f, so
// the dark start of a profile yields no edges.
TEdgeMarks FindEdges(std::span<const uint8_t, kPictureWidth> samples, int noiseBand)
{
    constexpr int n = kPictureWidth;
    TEdgeMarks marks{};
    std::array<int, n> v{}, d1{}, d2{};
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = samples[static_cast<size_t>(i)];
    int f = 0;
    while (f < n && v[static_cast<size_t>(f)] == 0)
        ++f;
    const auto at = [](std::array<int, n> &a, int i) -> int & { return a[static_cast<size_t>(i)]; };
    // Central differences, halved with integer division that truncates toward zero: d1 is the
    // slope and d2 the slope of d1, both left 0 outside their ranges.
    for (int i = f + 1; i <= n - 2; ++i)
        at(d1, i) = (at(v, i + 1) - at(v, i - 1)) / 2;
    for (int i = f + 2; i <= n - 3; ++i)
        at(d2, i) = (at(d1, i + 1) - at(d1, i - 1)) / 2;
    const double band = noiseBand;
    // The loop stops at n - 4 so that v[i + 3] and d2[i + 1] stay inside the arrays.
    for (int i = f + 2; i <= n - 4; ++i) {
        const int before = at(d2, i - 1), here = at(d2, i), after = at(d2, i + 1);
        // A rising edge is an inflection where d2 turns from positive to negative, and it counts
        // only when the slope at i and at i + 1 exceeds band percent of the sample two places
        // back. With band 14 and v[i - 2] = 100, for example, d1 must exceed 14.
        const bool downward = (here == 0 && before > 0 && after < 0) || (here > 0 && after < 0);
        const bool upward = (here == 0 && before < 0 && after > 0) || (here < 0 && after > 0);
        if (downward && at(d1, i) > at(v, i - 2) / 100.0 * band && at(d1, i + 1) > at(v, i - 1) / 100.0 * band)
            marks[static_cast<size_t>(i)] = kRisingEdge;
        else if (upward && at(d1, i) < at(v, i + 2) / 100.0 * -band && at(d1, i + 1) < at(v, i + 3) / 100.0 * -band)
            marks[static_cast<size_t>(i)] = kFallingEdge;
    }
    return marks;
}

// Each falling edge moves the start, so the length is measured from the latest falling edge before
// the first rising edge that follows one. Falling edges at 100 and 110 and a rising edge at 150
// give 40.
int BlackMarkLength(const TEdgeMarks &marks, int left, int right)
{
    left = std::max(left, 0);
    right = std::min(right, kPictureWidth - 1);
    if (left >= right)
        return 0;
    int falling = -1;
    for (int i = left; i <= right; ++i) {
        const uint8_t mark = marks[static_cast<size_t>(i)];
        if (mark == kFallingEdge)
            falling = i;
        else if (mark == kRisingEdge && falling >= 0)
            return i - falling;
    }
    return 0;
}

int LeftLinePosition(int position)
{
    // Out-of-range positions fall back to the same values the presenter starts its lines at.
    return position < 0 || position >= kPictureWidth ? 512 : position;
}

int RightLinePosition(int position)
{
    return position < 0 || position >= kPictureWidth ? 1536 : position;
}

// --- the picture ----------------------------------------------------------

namespace {

// QImage::Format_ARGB32 keeps each pixel as B, G, R, A in memory on the
// little-endian machines we run on, which is the bitmap's own byte order.
uint8_t *Pixel(QImage &picture, int row, int x)
{
    // No bounds check: callers keep row and x inside the picture.
    return picture.scanLine(row) + 4 * x;
}

const uint8_t *Pixel(const QImage &picture, int row, int x)
{
    return picture.constScanLine(row) + 4 * x;
}

// The fill of rows whose scan failed: a dark blue no grey profile has.
constexpr uint32_t kFill = 0x00301000u;

}  // namespace

QImage NewPicture(int rows)
{
    // Every row starts as the failed-scan fill, so rows whose scan is never taken keep it.
    QImage picture(kPictureWidth, rows, QImage::Format_ARGB32);
    picture.fill(kFill);
    return picture;
}

void SetPictureRow(QImage &picture, int row, std::span<const uint8_t, kPictureWidth> samples)
{
    if (row < 0 || row >= picture.height())
        return;
    for (int x = 0; x < kPictureWidth; ++x) {
        uint8_t *p = Pixel(picture, row, x);
        // All four bytes take the sample, so the display colour starts as the grey of the sample
        // itself.
        p[0] = p[1] = p[2] = p[3] = samples[static_cast<size_t>(x)];
    }
}

std::array<uint8_t, kPictureWidth> PictureRow(const QImage &picture, int row)
{
    std::array<uint8_t, kPictureWidth> samples{};
    // Rows outside the picture, and columns past a narrower picture, read as 0.
    if (row >= 0 && row < picture.height())
        for (int x = 0; x < kPictureWidth && x < picture.width(); ++x)
            samples[static_cast<size_t>(x)] = Pixel(picture, row, x)[3];
    return samples;
}

void ResetPicture(QImage &picture)
{
    for (int row = 0; row < picture.height(); ++row)
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t *p = Pixel(picture, row, x);
            // Only B, G and R are rewritten from A, so the samples stay as they are.
            p[0] = p[1] = p[2] = p[3];
        }
}

QImage PictureFromBitmap(const QImage &bitmap)
{
    QImage picture = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < picture.height(); ++row)
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t *p = Pixel(picture, row, x);
            // A pixel whose A is 0 takes R as its sample, which covers bitmaps without a sample
            // byte and also 32-bit pixels whose sample byte is 0.
            if (p[3] == 0)
                p[3] = p[2];
        }
    return picture;
}

namespace {

constexpr int kFileHeader = 14, kInfoHeader = 40;

template <typename T>
T Read(const QByteArray &data, int at)
{
    return qFromLittleEndian<T>(data.constData() + at);
}

template <typename T>
void Write(QByteArray &data, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    data.append(bytes, sizeof(T));
}

}  // namespace

QImage LoadPicture(const QString &path, QString *error)
{
    // The setup's pictures are a few MiB; a binary file has no lines.
    QByteArray data;
    // The read is refused above 256 MiB, and the reader's reason becomes the error text.
    if (const qvread::Result read = ReadBytes(path, data, {size_t{256} << 20, 0}); !read) {
        *error = QString::fromLocal8Bit(read.Reason());
        return {};
    }
    // A 32-bit bitmap is read byte for byte, A included: image readers
    // take A for transparency and change the colours under it.
    if (data.size() >= kFileHeader + kInfoHeader && data.startsWith("BM")) {
        const auto offset = Read<uint32_t>(data, 10);
        const auto width = Read<int32_t>(data, 18);
        const auto height = Read<int32_t>(data, 22);
        const auto bits = Read<uint16_t>(data, 28);
        const auto compression = Read<uint32_t>(data, 30);
        const int64_t rows = std::abs(static_cast<int64_t>(height));
        // The header fields are used only when the whole pixel block lies inside the file. Widths
        // and row counts up to 65536 keep the offset arithmetic inside int64.
        if (bits == 32 && (compression == 0 || compression == 3) && width > 0 && width <= 65536 && rows > 0
            && rows <= 65536 && offset + static_cast<int64_t>(width) * rows * 4 <= data.size()) {
            QImage picture(width, static_cast<int>(rows), QImage::Format_ARGB32);
            for (int row = 0; row < rows; ++row) {
                // A positive height means the file stores rows bottom-up, so the picture's row 0
                // comes from the file's last row.
                const int source = height > 0 ? static_cast<int>(rows) - 1 - row : row;
                std::memcpy(picture.scanLine(row), data.constData() + offset + int64_t{source} * width * 4,
                            static_cast<size_t>(width) * 4);
            }
            return PictureFromBitmap(picture);
        }
    }
    QImage bitmap;
    // Every other format goes through Qt's image readers; the file's bytes are read only once.
    if (!bitmap.loadFromData(data)) {
        *error = QStringLiteral("Not a bitmap");
        return {};
    }
    // No sample byte at all: the samples are the red channel.
    QImage picture = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < picture.height(); ++row)
        for (int x = 0; x < picture.width(); ++x)
            Pixel(picture, row, x)[3] = 0;
    return PictureFromBitmap(picture);
}

bool SavePicture(const QImage &picture, const QString &path, QString *error)
{
    // The header says 32 bits with no compression, so the pixel data is exactly width × height × 4
    // bytes with no row padding.
    const int64_t size = int64_t{picture.width()} * picture.height() * 4;
    QByteArray data;
    data.reserve(static_cast<qsizetype>(kFileHeader + kInfoHeader + size));
    data.append("BM");
    Write<uint32_t>(data, static_cast<uint32_t>(kFileHeader + kInfoHeader + size));
    Write<uint32_t>(data, 0);
    Write<uint32_t>(data, kFileHeader + kInfoHeader);
    Write<uint32_t>(data, kInfoHeader);
    Write<int32_t>(data, picture.width());
    Write<int32_t>(data, picture.height());  // bottom-up
    Write<uint16_t>(data, 1);
    Write<uint16_t>(data, 32);
    Write<uint32_t>(data, 0);  // no compression
    Write<uint32_t>(data, static_cast<uint32_t>(size));
    Write<int32_t>(data, 2835);  // 72 dpi
    Write<int32_t>(data, 2835);
    Write<uint32_t>(data, 0);
    Write<uint32_t>(data, 0);
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Rows are written last to first to match the positive height written above.
    for (int row = image.height() - 1; row >= 0; --row)
        data.append(reinterpret_cast<const char *>(image.constScanLine(row)), image.width() * 4);
    return SaveFileBytes(path, data, error);
}

QImage DisplayImage(const QImage &picture)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<uint32_t *>(image.scanLine(row));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// --- decoding and capture ---------------------------------------------------

TRowDecode DecodeRowWithCore(std::span<const uint8_t, kPictureWidth> samples)
{
    // Each row is decoded alone: a store holding an earlier row's scan
    // would lend that row's data to one that decoded nothing. A core left
    // frozen by the reader's last scan would drop the row.
    tessera_scanupto(1);
    tessera_clear();
    tessera_thaw();
    tessera_inch(samples.data(), kPictureWidth, 0, 1);
    tessera_inch(samples.data(), 0, 0, 1);
    const polyscan *store = tessera_data();
    tessera_thaw();
    TRowDecode result;
    // An empty store, no symbology or the failed-decode flag all leave decoded false with empty
    // text and grade 0.
    if (!store || store->count < 1)
        return result;
    const scan_slot &slot = store->slots[0];
    const scan_decode *decode = slot.decode;
    result.decoded = decode && decode->symbology != NOSYMB && !(decode->errors & DECODE_ERR_DECODE_FAILED);
    if (!result.decoded)
        return result;
    // The view's text wins when there is one; otherwise the decode's own text is used.
    if (slot.view && slot.view->text)
        result.text = CountedTextToVisible(slot.view->text, false);
    else
        result.text = CountedTextToVisible(&decode->text, false);
    // A decoded row with no grades gets grade 0.
    result.grade = slot.view && slot.view->grades ? slot.view->grades->scan_grade : 0.0f;
    return result;
}

QByteArray CaptureText(const QImage &picture, const reader_record &r)
{
    QByteArray text = Format(QStringLiteral("rip=%d,%d,%d,%d %d,%d,%d,%d %d,%d %d,%d,%d,%d %d"),
                             {r.SerialNumber, r.FirmwareVers, r.ProgChecksum, r.BootCheckSum, r.Resolution,
                              r.Wavelength, r.SizeOfSample, r.NumOfSamples, r.ReaderType, r.MotivePower, r.calmin,
                              r.calmax, r.admin, r.admax, r.lastcal})
                          .toLatin1();
    text += "\r\n";
    // Each row is one line with its width and samples taken from A, then a line holding "0". Rows
    // of failed scans are written with the samples their fill holds.
    for (int row = 0; row < picture.height(); ++row) {
        text += QByteArray::number(picture.width());
        for (int x = 0; x < picture.width(); ++x) {
            text += ' ';
            text += QByteArray::number(Pixel(picture, row, x)[3]);
        }
        text += "\r\n0\r\n";
    }
    return text;
}

int CaptureScans(IRunReader &reader, int count, const std::atomic<bool> &cancel,
                 const std::function<void(const TCaptureRow &)> &row)
{
    TScanFeed &feed = TScanFeed::Instance();
    int done = 0;
    // Cancellation is checked before each scan, so a scan already begun still finishes and is
    // handed on before the count stops.
    for (; done < count && !cancel; ++done) {
        feed.BeginScan();
        TCaptureRow r;
        r.row = done;
        // A row counts as taken only when GetScan returns 0 and the feed has a fresh profile. The
        // callback still receives untaken rows, so row numbers match scan numbers.
        r.taken = reader.GetScan() == 0 && feed.HasFreshProfile();
        tessera_thaw();
        if (r.taken)
            r.samples = feed.Profile();
        row(r);
    }
    return done;
}

// --- the presenter --------------------------------------------------------

TSetupPresenter::TSetupPresenter(const TJobOptions &options, const reader_record &reader)
    : training_(options), reader_(reader)
{
    meanText = QString::number(options.TrMean);
    stdDevText = QString::number(options.TrStdDev);
    blackText = QString::number(options.TrBlack);
    trainGap = options.TrGap;
    // Stored line positions outside the profile take their defaults here, so left_ and right_
    // always start inside 0 to 2047.
    left_ = LeftLinePosition(options.TrLeft);
    right_ = RightLinePosition(options.TrRight);
}

std::optional<int> TSetupPresenter::ScanCount(QString *error) const
{
    // From one to three ASCII digits, so 0 to 999 is accepted. "1000", " 5" and "" are refused,
    // and error must point somewhere in that case.
    bool digits = !scansText.isEmpty() && scansText.size() <= 3;
    for (const QChar c : scansText)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
        *error = QStringLiteral("Invalid number of scans!");
        return std::nullopt;
    }
    return scansText.toInt();
}

void TSetupPresenter::BeginCapture(int rows)
{
    list_.clear();
    listRows_.clear();
    linesShown_ = false;
    box_ = QRect();
    // The box and the list are cleared with the old picture, since neither has meaning for the new
    // rows.
    picture_ = NewPicture(rows);
}

void TSetupPresenter::CaptureRow(const TCaptureRow &row)
{
    if (row.taken)
        SetPictureRow(picture_, row.row, row.samples);
}

void TSetupPresenter::EndCapture()
{
    // The lines appear only after a capture leaves a picture.
    linesShown_ = HasPicture();
}

void TSetupPresenter::SetPicture(const QImage &picture)
{
    list_.clear();
    listRows_.clear();
    box_ = QRect();
    picture_ = picture;
    linesShown_ = HasPicture();
}

void TSetupPresenter::Reset()
{
    list_.clear();
    listRows_.clear();
    // The box, lines and current row survive a reset; only the list and the colours go.
    ResetPicture(picture_);
}

void TSetupPresenter::Paint(int row, uint8_t b, uint8_t g, uint8_t r, int from, int to)
{
    // Only B, G and R are written, so the sample in A is never touched by painting.
    for (int x = std::max(from, 0); x <= to && x < picture_.width(); ++x) {
        uint8_t *p = Pixel(picture_, row, x);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

void TSetupPresenter::PaintMarks(int row, const TEdgeMarks &marks, int from, int to)
{
    for (int x = std::max(from, 0); x <= to && x < kPictureWidth && x < picture_.width(); ++x) {
        // Rising and falling edges get distinct colours, and unmarked pixels keep what they had.
        if (marks[static_cast<size_t>(x)] == kRisingEdge)
            Paint(row, 255, 127, 0, x, x);
        else if (marks[static_cast<size_t>(x)] == kFallingEdge)
            Paint(row, 0, 127, 255, x, x);
    }
}

namespace {

std::optional<int> Integer(const QString &text)
{
    bool ok = false;
    // Spaces around the number are allowed, and anything else that is not an integer gives
    // nullopt.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString TSetupPresenter::Analyse(const TRowDecoder &decode)
{
    const auto mean = Integer(meanText), deviation = Integer(stdDevText), black = Integer(blackText);
    // All three edits must parse before any of them is stored. They are stored even when there is
    // no picture, and then the result is empty.
    if (!mean || !deviation || !black)
        return QStringLiteral("Invalid training parameters!");
    training_.TrMean = *mean;
    training_.TrStdDev = *deviation;
    training_.TrBlack = *black;
    if (!HasPicture())
        return {};
    Reset();
    std::uniform_int_distribution<int> notDecodedStep(10, 19), decodedStep(1, 10);
    for (int row = 0; row < picture_.height(); ++row) {
        const auto samples = PictureRow(picture_, row);
        bool gap = false;
        // In black-mark mode, edges are found with a fixed band of 14. A length within ±10% of
        // TrBlack counts as a gap, so TrBlack 50 accepts 45 to 55.
        if (!trainGap) {
            const int length = BlackMarkLength(FindEdges(samples, 14), left_, right_);
            gap = 0.9 * training_.TrBlack <= length && length <= 1.1 * training_.TrBlack;
            if (gap)
                list_ += Format(QStringLiteral("%d:  Gap - Black mark length: %d"), {row, length});
        } else {
            const TGapStats stats = GapStatistics(samples, left_, right_);
            gap = LooksAtGap(stats, training_);
            if (gap)
                list_ += Format(QStringLiteral("%d:  Gap - Ave: %.0f, StdDev: %.2f"), {row, stats.mean, stats.deviation});
        }
        // Every row adds at most one list line: a gap row is listed as a gap, and any other row as
        // its decode result. listRows_ runs in step with list_, which lets a line be mapped back
        // to its row.
        if (gap) {
            listRows_.push_back(row);
            Paint(row, 255, 0, 0, 0, kPictureWidth - 1);
        }
        const TRowDecode result = decode(samples);
        if (!result.decoded) {
            if (!gap) {
                list_ += Format(QStringLiteral("%d:  Not decoded"), {row});
                listRows_.push_back(row);
            }
            // A new step is drawn for each x, so the row is sprinkled at random. Rows that failed
            // to decode are sprinkled more sparsely, with steps of 10 to 19, than decoded rows,
            // with steps of 1 to 10.
            for (int x = 0; x < kPictureWidth; ++x)
                if (x % notDecodedStep(random_) == 0)
                    Paint(row, 0, 0, 255, x, x);
        } else {
            if (!gap) {
                list_ += Format(QStringLiteral("%d:  %s, grade %.0f"), {row, result.text, result.grade});
                listRows_.push_back(row);
            }
            for (int x = 0; x < kPictureWidth; ++x)
                if (x % decodedStep(random_) == 0)
                    Paint(row, 128, 255, 128, x, x);
        }
    }
    return {};
}

bool TSetupPresenter::Train()
{
    // The box must span at least two rows and two columns, and the lines must not be crossed. The
    // pixel loops rely on DragBox having kept the box inside the picture.
    if (!HasPicture() || box_.isNull() || box_.top() >= box_.bottom() || box_.left() >= box_.right()
        || left_ >= right_)
        return false;
    if (trainGap) {
        double sum = 0, squares = 0;
        int64_t n = 0;
        for (int row = box_.top(); row <= box_.bottom(); ++row)
            for (int x = box_.left(); x <= box_.right(); ++x) {
                const double a = Pixel(picture_, row, x)[3];
                sum += a;
                squares += a * a;
                ++n;
            }
        const double mean = sum / static_cast<double>(n);
        // Sample standard deviation over the box. The box has at least four pixels, so n - 1 is
        // never 0. With two pixels of 10 and two of 20, the mean is 15 and the deviation is
        // √(100/3) ≈ 5.77, which is then raised to the floor of 8.
        double deviation = std::sqrt(std::max(0.0, (squares - sum * mean) / static_cast<double>(n - 1)));
        deviation = std::max(deviation, 8.0);
        training_.TrMean = static_cast<int32_t>(std::lround(mean));
        training_.TrStdDev = static_cast<int32_t>(std::lround(deviation));
        meanText = QString::number(training_.TrMean);
        stdDevText = QString::number(training_.TrStdDev);
    } else {
        Reset();
        int64_t sum = 0;
        int lengths = 0;
        for (int row = box_.top(); row <= box_.bottom(); ++row) {
            const TEdgeMarks marks = FindEdges(PictureRow(picture_, row), 14);
            // Edges are painted, and lengths measured, only between the box's left and right
            // sides.
            PaintMarks(row, marks, box_.left(), box_.right());
            const int length = BlackMarkLength(marks, box_.left(), box_.right());
            if (length > 0) {
                sum += length;
                ++lengths;
            }
        }
        // Rows without a black mark are left out of the average, and 50 is used when no row has
        // one.
        training_.TrBlack =
            lengths > 0 ? static_cast<int32_t>(std::lround(static_cast<double>(sum) / lengths)) : 50;
        blackText = QString::number(training_.TrBlack);
    }
    left_ = LeftLinePosition(left_);
    right_ = RightLinePosition(right_);
    training_.TrLeft = left_;
    training_.TrRight = right_;
    return true;
}

QString TSetupPresenter::DetectEdges()
{
    const auto band = Integer(noiseText);
    // The noise band must be an integer from 0 to 255.
    if (!band || *band < 0 || *band > 255)
        return QStringLiteral("Invalid noise band parameter!(?)");
    Reset();
    for (int row = 0; row < picture_.height(); ++row)
        PaintMarks(row, FindEdges(PictureRow(picture_, row), *band), 0, kPictureWidth - 1);
    return {};
}

void TSetupPresenter::DragBox(QPoint from, QPoint to)
{
    if (!HasPicture())
        return;
    // The box stays inside the picture, however far the mouse went.
    const QRect inside = picture_.rect();
    const auto clamp = [&inside](QPoint p) {
        return QPoint(std::clamp(p.x(), inside.left(), inside.right()),
                      std::clamp(p.y(), inside.top(), inside.bottom()));
    };
    // Each corner is clamped, then the box is normalized, so dragging from (100, 50) to (-20, 10)
    // gives the box from (0, 10) to (100, 50).
    box_ = QRect(clamp(from), clamp(to)).normalized();
}

void TSetupPresenter::MoveMouse(QPoint at)
{
    if (!HasPicture())
        return;
    mouseText_ = Format(QStringLiteral("Mouse (X, Y): (%d, %d)"), {at.x(), at.y()});
    // The row is stored without a range check; GraphRow falls back to row 0.
    currentRow_ = at.y();
}

int TSetupPresenter::ListLineOfCurrentRow() const
{
    // Each row is listed at most once, so the first match is the only one.
    for (size_t i = 0; i < listRows_.size(); ++i)
        if (listRows_[i] == currentRow_)
            return static_cast<int>(i);
    return -1;
}

void TSetupPresenter::SetLines(int left, int right)
{
    const int last = HasPicture() ? picture_.width() - 1 : kPictureWidth - 1;
    // Each line is clamped alone, so they may end up crossed; Train refuses crossed lines.
    left_ = std::clamp(left, 0, last);
    right_ = std::clamp(right, 0, last);
}

void TSetupPresenter::ChooseListLine(int line)
{
    // A line outside the list leaves the current row as it was.
    if (line >= 0 && line < static_cast<int>(listRows_.size()))
        currentRow_ = listRows_[static_cast<size_t>(line)];
}

int TSetupPresenter::GraphRow() const
{
    return currentRow_ >= 0 && currentRow_ < picture_.height() ? currentRow_ : 0;
}

void TSetupPresenter::TakeTrainingValues(TJobOptions &options) const
{
    // An edit that does not parse leaves the option's value unchanged.
    if (const auto v = Integer(meanText))
        options.TrMean = *v;
    if (const auto v = Integer(stdDevText))
        options.TrStdDev = *v;
    if (const auto v = Integer(blackText))
        options.TrBlack = *v;
    options.TrGap = trainGap;
    options.TrLeft = LeftLinePosition(left_);
    options.TrRight = RightLinePosition(right_);
}
