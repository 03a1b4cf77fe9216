#include "Evaluation.h"

#include "JobLog.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "TextFormat.h"
#include "Win1252.h"
#include "tallymanutils.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Distinct reasons the summary names for the codes not checked for
// duplicates: a database failing in ever new ways is said by its first.
constexpr int kUncheckedReasons = 3;

QString Fixed(const char *format, double value)
{
    return Format(QString::fromLatin1(format), {value});
}

bool MarginStateBad(int32_t state)
{
    return state != 0 && state != 3 && state != 4 && state != 5;
}

}  // namespace

int TCorePluginRunner::Run(const QString &name, const QByteArray &data, int symbology, QString &output)
{
    const char *description = nullptr;
    const char *text = nullptr;
    // The core finds a plug-in by its file's name, in the file system's
    // encoding.
    const int result =
        tessera_plugin_run(QFile::encodeName(name).constData(), data.constData(), &description, &text, symbology, 0);
    output = result != 0 && text ? Win1252ToString(text) : QString();
    return result;
}

TEvaluator::TEvaluator(TEvaluationSetup setup)
    : setup_(std::move(setup)), sequence_(setup_.options.MaskLeft, setup_.options.MaskRight, setup_.options.Delta,
                                          setup_.options.Direction, setup_.options.RepeatCount),
      labels_(setup_.options.CodesPerLabel)
{}

TCodeResult TEvaluator::Evaluate(polyscan *store, int codeNumber, int labelNumber, int codesOnLabel,
                                 const QDateTime &now, int64_t ticks)
{
    const TJobOptions &o = setup_.options;
    const bool gs1 = o.GenSpec;
    TCodeResult r;
    const auto fail = [&r](const char *message) {
        r.pass = false;
        r.messages += QString::fromLatin1(message);
    };
    const scan_analysis *view = &store->views[0];
    const int symbology = view->symbology ? *view->symbology : NOSYMB;
    const scan_slot *first = store->count > 0 ? &store->slots[0] : nullptr;

    // Measurement checks.
    if (first && first->view && first->view->aperture != view->aperture) {
        r.warning = true;
        r.messages += QStringLiteral("Aperture error");
    }
    const int magnification = static_cast<int>(std::lround(GetMagnification(view, gs1)));
    const bool magnificationOK = XDimensionInRange(view, gs1, o.ScanningEnv, o.CustomEnvXMin, o.CustomEnvXMax);
    if (!magnificationOK)
        fail("Magnification");
    bool checkOK = CheckCharsOK(view);
    if (symbology == SYMB_C39 && o.C39Check == 0)
        checkOK = true;
    if (symbology == SYMB_CBAR && o.CDBCheck == 0)
        checkOK = true;
    if (symbology == SYMB_ITF && o.ITFCheck == 0 && !IsGs1Itf14(view, gs1))
        checkOK = true;
    if (!checkOK)
        fail("Check digit");
    if (!GradePasses(view, gs1, o.PassGrade))
        fail("Grade");
    if (!RatioOK(view, gs1))
        fail("WNR");
    bool leftBad = false, rightBad = false;
    for (int i = 0; i < store->count; ++i) {
        const element_list *elements = store->slots[i].elements;
        if (!elements)
            continue;
        leftBad = leftBad || MarginStateBad(elements->margins[0].status);
        rightBad = rightBad || MarginStateBad(elements->margins[1].status);
    }
    if (leftBad)
        r.messages += QStringLiteral("Left margin");
    if (rightBad)
        r.messages += QStringLiteral("Right margin");
    const bool marginsOK = !leftBad && !rightBad;
    if (!marginsOK)
        r.warning = true;

    const QString message = CountedTextToVisible(view->text, false);
    const float grade = view->grades ? view->grades->scan_grade : 0.0f;
    const traditional_params t = view->traditional ? *view->traditional : traditional_params{};

    QStringList &row = r.row;
    row += QString::number(codeNumber);
    row += QString::number(labelNumber);
    row += message;
    // The symbology is named after the scan the average was built on: a
    // stray read kept first in the code must not name another symbology
    // than the message is read in.
    const scan_slot *named =
        store->reference >= 0 && store->reference < store->count ? &store->slots[store->reference] : first;
    row += named ? SymbologyName(named, gs1) : QString();
    row += QString::number(store->count);
    row += Format(QStringLiteral("%.1f (%s)"), {static_cast<double>(grade), ANSIGradeLetter(grade)});
    row += Fixed("%.0f", t.bar_gain * 100.0);
    row += Fixed("%.1f", t.print_tolerance * 100.0);
    row += QStringLiteral("n/a");
    const int infoColumn = 8;

    // Plug-ins, on the data as the symbology carries it.
    bool pluginFailed = false;
    const QByteArray data = view->text ? StringToWin1252(CountedTextToString(*view->text)).left(255) : QByteArray();
    for (const QString &name : setup_.pluginNames) {
        if (!setup_.plugins) {
            row += QStringLiteral("n/a");
            continue;
        }
        QString output;
        const int result = setup_.plugins->Run(name, data, symbology & 0xFF, output);
        if (result < 0) {
            row += QStringLiteral("Failed: ") + output;
            pluginFailed = true;
        } else if (result == 0) {
            row += QStringLiteral("n/a");
        } else {
            row += QStringLiteral("Passed: ") + output;
        }
    }
    if (pluginFailed)
        fail("Plugin/s");

    // The scan set is saved on the measurements' verdict: the checks between
    // codes below do not save it.
    QString fileName = QStringLiteral("n/a");
    if (setup_.savingAllowed && (o.SaveAll == 2 || (o.SaveAll == 1 && !r.pass))) {
        const QString name = Format(QStringLiteral("%.6d.scn"), {codeNumber});
        errno = 0;
        const QString folder = setup_.writtenIn.isEmpty() ? setup_.jobFolder : setup_.writtenIn;
        const QByteArray path = QFile::encodeName(folder + name);
        const int saved = tessera_savepsp(store, path.constData());
        const int error = errno;
        if (saved == 0) {
            // The core saves with the umask's bits: the job's files are the
            // operator's alone to change, whatever the umask.
            (void)::fchmodat(AT_FDCWD, path.constData(), kJobFileMode, AT_SYMLINK_NOFOLLOW);
            fileName = name;
            r.savedAgain = std::exchange(scanSetFailureShown_, false);
        } else {
            r.saveFailed = true;
            // One box while the saves fail (a full disk fails every code):
            // a box per code would leave the operator no moment to reach
            // Stop. The others go to the log and the status bar.
            const QString text = QStringLiteral("Could not save the scan set %1 (error %2): %3")
                                     .arg(setup_.jobFolder + name)
                                     .arg(saved)
                                     .arg(ScanSaveReason(saved, error));
            (std::exchange(scanSetFailureShown_, true) ? r.notice : r.alert) = text;
        }
    }
    row += fileName;

    // The CSV's measurement columns.
    const decode_params d = view->decodability ? *view->decodability : decode_params{};
    const profile_grades g = view->grades ? *view->grades : profile_grades{};
    row += now.toString(QStringLiteral("hh:mm:ss"));
    row += now.toString(QStringLiteral("yyyy-MM-dd"));
    row += Format(QStringLiteral("%.4x"), {static_cast<int>(setup_.readerSerial)});
    row += QString::number(view->aperture);
    row += QString::number(setup_.wavelength);
    row += Fixed("%.2f", t.ratio);
    row += Fixed("%.0f", t.x_dimension);
    for (const float grade1 : {g.rmin, g.symbol_contrast, g.ecmin, g.modulation, g.defects, g.decodability, g.decode})
        row += Fixed("%.1f", grade1);
    for (const uint16_t reflectance : {d.rmin, d.rmax, d.symbol_contrast, d.ecmin})
        row += Fixed("%.0f", reflectance / 65280.0 * 100.0);
    for (const float fraction : {d.modulation, d.defects, d.decodability})
        row += Fixed("%.0f", fraction * 100.0);
    row += QString::number(magnification);
    row += magnificationOK ? QStringLiteral("OK") : QStringLiteral("Error");
    row += marginsOK ? QStringLiteral("OK") : QStringLiteral("Error");
    row += checkOK ? QStringLiteral("OK") : QStringLiteral("Error");

    // Checks between codes.
    if (!o.Duplicate) {
        try {
            if (!setup_.duplicates)
                throw TDuplicateError("The duplicates database is not open");
            if (setup_.duplicates->CheckAndAdd(message))
                fail("Duplicate");
        } catch (const TDuplicateError &e) {
            fail("Database Error");
            // The summary names these codes and why: a failing database
            // (a full disk) fails every code, good labels among them.
            ++unchecked_;
            AddCode(uncheckedRanges_, codeNumber);
            const QString reason = QString::fromStdString(e.what());
            if (!uncheckedReasons_.contains(reason) && uncheckedReasons_.size() < kUncheckedReasons)
                uncheckedReasons_ += reason;
            // One box for a broken database, not one per code; the Info
            // column still marks every code it failed.
            if (!databaseFailureShown_) {
                databaseFailureShown_ = true;
                r.alert = QString::fromStdString(e.what());
            }
        }
    }
    if (o.Sequential) {
        const QString error = sequence_.Check(codeNumber, message);
        if (!error.isEmpty()) {
            r.pass = false;
            r.messages += error;
        }
    }
    if (o.CodesPerLabel > 0 && !labels_.Check(labelNumber, codesOnLabel))
        fail("Incorrect no. of codes on label");
    if (o.ScansPerCode != 0 && store->count < o.ScansPerCode)
        fail("Insufficient no. of scans per code");
    if (o.DecodeTiming && !timing_.Check(ticks))
        fail("Irregular decode timing");

    if (r.pass) {
        row[infoColumn] =
            r.warning ? QStringLiteral("Warning - ") + r.messages.join(QStringLiteral("; ")) : QStringLiteral("Pass");
        ++passed_;
    } else {
        row[infoColumn] = QStringLiteral("Fail - ") + r.messages.join(QStringLiteral("; "));
        ++failed_;
        r.hardwarePending = o.HardAct && setup_.linesPresent;
        r.softwarePending = o.SoftAct;
    }
    return r;
}
