// Stored-scan sets for Quarry's tests: symbols that libzint encodes, read
// by the core from drawn scans and saved with plug-in results (one of them
// the user-data plug-in's answers); a file that Transmute converted from a
// version-1 file; the settings folders of a scratch home.
#pragma once

#include "scan_support.h"
#include "../../transmute/tests/v1samples.h"
#include "Transmute.h"

#include <kestrel.h>
#include <zint.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace quarry_test {

// Dates and times in the files are shown in UTC with the C locale's forms,
// whatever the machine's settings; set before Qt reads them.
inline const bool kFixedZone = [] {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    setenv("LANG", "C", 1);
    tzset();
    return true;
}();

// 2023-11-14 22:13:20 UTC: the store's time stamp of every fixture.
inline constexpr uint32_t kStoreTime = 1700000000u;

struct Symbol {
    const char *name;    // file name without ".scn"
    int zint;            // BARCODE_*
    const char *data;
    int scans;
};

// The user-data plug-in's settings: two tick boxes and three combo boxes
// (one answered by item index, one with free text, one unanswered).
inline const char *const kFieldbookIni =
    "[GeneralInfo]\n"
    "Delimiter=,\n"
    "ComboBoxReturnItemIndex=1\n"
    "[CheckBoxes]\n"
    "Seal=Seal intact\n"
    "Label=Label straight\n"
    "[ComboBoxes]\n"
    "Shift=Shift worked\n"
    "Lot=Lot number\n"
    "Note=\n"
    "[EditableText]\n"
    "Shift=0\n"
    "[Shift]\n"
    "0=Early\n"
    "1=Late\n"
    "2=Night\n";

// The answers as the plug-in writes them: a quoted value holding the
// delimiter and a double quote.
inline const char *const kFieldbookOutput = "Seal=1,Label=0,Shift=2,Lot=\"A,7 \"\"x\"\"\"";

// A scratch home: per-user and all-users settings folders inside it.
class Home {
public:
    Home()
    {
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("QV_COMMON_APPDATA", (dir_.path() + QStringLiteral("/common")).toLocal8Bit());
        QDir().mkpath(UserFolder());
    }
    QString Path(const QString &name) const { return dir_.filePath(name); }
    QString UserFolder() const { return dir_.path() + QStringLiteral("/config/Qelvar/Verifier/"); }
    void Write(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

private:
    QTemporaryDir dir_;
};

// Reads the symbol through the core (built-in settings) and saves it with
// the plug-in results given (name, description, output, code).
struct Result {
    const char *name;
    const char *description;
    const char *output;
    int code;
};

inline void SaveSymbol(const Symbol &symbol, const QString &path, const std::vector<Result> &results)
{
    using namespace scan_support;
    ASSERT_EQ(start_core(), 0);
    ASSERT_EQ(tessera_scanupto(symbol.scans), symbol.scans);
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
    ASSERT_EQ(tessera_thaw(), 0);
    const encoded row = encode_row(symbol.zint, symbol.data);
    ASSERT_FALSE(row.modules.empty()) << row.error;
    for (int pass = 0; pass < symbol.scans; ++pass) {
        scan_params options;
        options.reversed = pass % 2 == 1;
        options.start = 300 + 40 * pass;
        ASSERT_EQ(scan(render(run_lengths(row.modules), options)), 0);
        ASSERT_EQ(tessera_thaw(), 0);
    }
    tessera_data()->time = kStoreTime;
    for (const Result &r : results)
        ASSERT_GE(tessera_add_plugin_result(r.name, r.description, r.output, r.code), 0);
    ASSERT_EQ(tessera_save(QFile::encodeName(path).constData(), -1, nullptr), 0);
}

// A version-1 file of two Code 128 scans converted by Transmute: a store
// without a chosen scan.
inline void SaveConverted(const QString &folder, const QString &path)
{
    const QString old = QDir(folder).filePath(QStringLiteral("old.bin"));
    v1::WriteBytes(old.toStdString(), v1::Version1(v1::TwoScans()));
    ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(RunConversion(old, path), 0);
}

// The three scans of the golden set, in list order.
inline const Symbol kEan{"ean13", BARCODE_EANX, "590123412345", 3};
inline const Symbol kCode128{"code128", BARCODE_CODE128, "Kestrel, 042", 2};
inline const Symbol kItf{"itf14", BARCODE_ITF14, "1234567890123", 2};

// The core as Quarry and tallyman start it: the program folder's decode
// settings, which average the loaded scans again.
inline void StartReadingCore()
{
    ASSERT_EQ(tessera_init(QV_PROGRAM_DIR "/tessera.ini", nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tessera_plugins_init(nullptr, 0, nullptr), 0);
}

// Writes the set into folder: ean13.scn (a check plug-in and the user-data
// answers), code128.scn (the check plug-in failed), itf14.scn (no results)
// and converted.scn; returns the paths in that order.
inline QStringList SaveGoldenSet(const QString &folder)
{
    const QString ean = QDir(folder).filePath(QStringLiteral("ean13.scn"));
    const QString c128 = QDir(folder).filePath(QStringLiteral("code128.scn"));
    const QString itf = QDir(folder).filePath(QStringLiteral("itf14.scn"));
    const QString converted = QDir(folder).filePath(QStringLiteral("converted.scn"));
    SaveSymbol(kEan, ean, {{"Checker", "Check digit", "100% OK", 1}, {"Fieldbook", "User Data", kFieldbookOutput, 1}});
    SaveSymbol(kCode128, c128, {{"Checker", "Check digit", "bad, \"7\"", -1}});
    SaveSymbol(kItf, itf, {});
    SaveConverted(folder, converted);
    return {ean, c128, itf, converted};
}

}  // namespace quarry_test
