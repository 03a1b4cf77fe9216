// The advanced setup: a capture of scans as a picture (one 2048-sample
// profile per row), the training of the gap parameters from a box drawn on
// it, and an analysis that shows for every row whether the run would take it
// for a gap and what it decodes to. The window draws what TSetupPresenter
// holds; everything here runs without a window.
#pragma once

#include "JobOptions.h"
#include "RunThread.h"

#include <reader_record.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

inline constexpr int kPictureWidth = 2048;

// Edge marks of one profile: 0 none, 1 rising edge (reflectance going up),
// 2 falling edge.
using TEdgeMarks = std::array<uint8_t, kPictureWidth>;
enum : uint8_t { kNoEdge = 0, kRisingEdge = 1, kFallingEdge = 2 };

// The edges where the second difference of the profile changes sign and the
// first difference exceeds the noise band (percent of the sample).
TEdgeMarks FindEdges(std::span<const uint8_t, kPictureWidth> samples, int noiseBand);

// From the last falling edge to the first rising edge after it, walking
// left to right; 0 when left >= right or no such pair lies between them.
int BlackMarkLength(const TEdgeMarks &marks, int left, int right);

// A line position outside the profile becomes its default.
int LeftLinePosition(int position);
int RightLinePosition(int position);

// The picture: a 32-bit bitmap whose pixels keep the sample in A and a
// display colour in B, G and R (grey at first, painted by the analyses).
QImage NewPicture(int rows);
void SetPictureRow(QImage &picture, int row, std::span<const uint8_t, kPictureWidth> samples);
std::array<uint8_t, kPictureWidth> PictureRow(const QImage &picture, int row);
// Every pixel's display colour back to grey.
void ResetPicture(QImage &picture);
// A loaded bitmap as a picture: 32-bit, and where A is 0 the sample is taken
// from R (bitmaps without a sample byte).
QImage PictureFromBitmap(const QImage &bitmap);
// Reads and writes a picture as a 32-bit bitmap file with its A bytes.
QImage LoadPicture(const QString &path, QString *error);
bool SavePicture(const QImage &picture, const QString &path, QString *error);
// What the window shows: the display colours, opaque.
QImage DisplayImage(const QImage &picture);

// What the core made of one row.
struct TRowDecode {
    bool decoded = false;
    QString text;  // visible text of the data
    float grade = 0;
};

// Decodes one profile alone (the core's store holds that row only).
using TRowDecoder = std::function<TRowDecode(std::span<const uint8_t, kPictureWidth>)>;
// Through the core, as the run feeds it (GS1 rules).
TRowDecode DecodeRowWithCore(std::span<const uint8_t, kPictureWidth> samples);

// The capture file: the reader record line, then per row its width and
// samples, and "0".
QByteArray CaptureText(const QImage &picture, const reader_record &reader);

// A capture of scans from the reader; each profile is handed on as it
// comes. Returns the scans asked for, or fewer when cancelled.
struct TCaptureRow {
    int row = 0;
    bool taken = false;
    std::array<uint8_t, kPictureWidth> samples{};
};
int CaptureScans(IRunReader &reader, int count, const std::atomic<bool> &cancel,
                 const std::function<void(const TCaptureRow &)> &row);

class TSetupPresenter {
public:
    explicit TSetupPresenter(const TJobOptions &options, const reader_record &reader = {});

    // The edits and choices of the window, as typed.
    QString scansText = QStringLiteral("500");
    QString meanText, stdDevText, blackText;
    QString noiseText = QStringLiteral("14");
    bool trainGap = true;

    // The number of scans to capture; nullopt with *error when not digits.
    std::optional<int> ScanCount(QString *error) const;
    // A new capture of that many rows (filled, no list, lines hidden until
    // the capture ends).
    void BeginCapture(int rows);
    void CaptureRow(const TCaptureRow &row);
    void EndCapture();
    // A loaded bitmap.
    void SetPicture(const QImage &picture);

    // Empty, or the message refusing the edits.
    QString Analyse(const TRowDecoder &decode);
    // False when there is no box, or the lines are crossed.
    bool Train();
    QString DetectEdges();
    void Reset();

    // Mouse: the box from the press to this point, kept inside the picture.
    void DragBox(QPoint from, QPoint to);
    void MoveMouse(QPoint at);
    // The button was released: the analysis line of the current row, or -1.
    int ListLineOfCurrentRow() const;
    void SetLines(int left, int right);
    void ChooseListLine(int line);

    // The training values as they stand (the window is closing).
    void TakeTrainingValues(TJobOptions &options) const;

    bool HasPicture() const { return !picture_.isNull(); }
    bool LinesShown() const { return linesShown_; }
    const QImage &Picture() const { return picture_; }
    int Left() const { return left_; }
    int Right() const { return right_; }
    QRect Box() const { return box_; }
    const QStringList &List() const { return list_; }
    int ListRow(int line) const { return listRows_.at(static_cast<size_t>(line)); }
    int CurrentRow() const { return currentRow_; }
    QString MouseText() const { return mouseText_; }
    const TJobOptions &Training() const { return training_; }
    const reader_record &Reader() const { return reader_; }
    // The row the graph shows: the current one, 0 when out of range.
    int GraphRow() const;
    // The analyses paint with random steps; tests fix them.
    void Seed(uint32_t seed) { random_.seed(seed); }

private:
    void Paint(int row, uint8_t b, uint8_t g, uint8_t r, int from, int to);
    void PaintMarks(int row, const TEdgeMarks &marks, int from, int to);

    TJobOptions training_;
    reader_record reader_;
    QImage picture_;
    bool linesShown_ = false;
    int left_ = 512, right_ = 1536;
    QRect box_;
    QStringList list_;
    std::vector<int> listRows_;
    int currentRow_ = 0;
    QString mouseText_;
    std::mt19937 random_{20260314};
};
