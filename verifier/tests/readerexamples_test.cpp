// The simulated desk reader through the core, graded as the verifier grades
// a code after ten scans: a faultless symbol grades A with both quiet zones
// whole, and every example of the shipped Reader.ini.example shows exactly
// the grade and the faults that its "Shows:" line promises, no more.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "reader.h"
#include "scanroad.h"
#include "settings.h"
#include "summaryrules.h"
#include "tallymanutils.h"
#include <kestrel.h>

namespace {

reader_record g_record{};
int g_mode = 0;
int g_readerId = -1;

const reader_record *Decoded(scan_decode *)
{
    return &g_record;
}
int Note(char *)
{
    return 0;
}
int Averaged(int)
{
    return 0;
}
int Failed(scan_decode *)
{
    return 0;
}  // an undecodable scan is not kept
int Scan(const uint8_t *samples, int count)
{
    if (count >= 0)
        tessera_inch(samples, count, 0, g_mode);
    return 0;
}
int Enumerated(int id, const char *, const reader_record *record)
{
    if (g_readerId < 0 && id >= 0 && record)
        g_readerId = id;
    return 0;
}

// What the verifier shows for the code: the average's grade letter, its
// ISO parameters' letters, each kept scan's quiet zones, the data.
struct Shown {
    int scans = 0;
    QString grade;
    std::map<std::string, QString> parameters;
    std::vector<TBarText> left, right;
    std::vector<float> leftModules, rightModules;  // each kept scan's measured quiet zones
    QString text;
};

// Ten scans of the first reader of the settings text into the core.
Shown TenScans(const std::string &ini)
{
    Shown shown;
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/Reader.ini")).toStdString();
    std::ofstream(path) << ini;
    g_readerId = -1;
    EXPECT_GE(reader_enumerate(nullptr, Enumerated, path.c_str(), 0), 1);
    EXPECT_EQ(reader_activate(nullptr, "", path.c_str(), g_readerId, 1), 0);
    EXPECT_EQ(reader_info(&g_record), 0);
    const QString settings = DecodeSettingsFile(QString::fromLatin1(kDefaultDecodeSettings), ProgramFolder());
    EXPECT_EQ(tessera_init(settings.toLocal8Bit().constData(), Decoded, Note, Averaged, Failed), 0);
    const TVerifierSettings verifier;
    g_mode = ScanModeBits(verifier.ApplyGenSpec, verifier.ScanningEnv, g_record.Resolution);
    tessera_clear();
    tessera_scanupto(10);
    tessera_thaw();
    EXPECT_EQ(reader_start(Scan), 0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(reader_getscan(), 0);
        tessera_thaw();
    }
    reader_stop();

    const polyscan *store = tessera_data();
    shown.scans = store->count;
    if (store->count == 0)
        return shown;
    const scan_analysis &average = store->views[0];
    const profile_grades &g = *average.grades;
    shown.grade = ANSIGradeLetter(g.scan_grade);
    const std::pair<const char *, float> parameters[] = {
        {"Rmin", g.rmin},           {"Symbol Contrast", g.symbol_contrast},
        {"Edge Contrast", g.ecmin}, {"Modulation", g.modulation},
        {"Defects", g.defects},     {"Decodability", g.decodability},
        {"Decode", g.decode}};
    for (const auto &[name, value] : parameters)
        shown.parameters[name] = ANSIGradeLetter(value);
    for (int k = 0; k < store->count; ++k) {
        shown.left.push_back(ShowMargin(store->slots[k].elements->margins[0]));
        shown.right.push_back(ShowMargin(store->slots[k].elements->margins[1]));
        shown.leftModules.push_back(store->slots[k].elements->margins[0].measured);
        shown.rightModules.push_back(store->slots[k].elements->margins[1].measured);
    }
    shown.text = QString::fromLatin1(average.text->bytes, average.text->length);
    return shown;
}

// "; Shows: grade F; faults: left quiet zone "Error: = 4 ( < 10)"." taken
// apart: the grade, the parameters that do not grade A, the quiet zones
// that do not pass (by side).
struct Promise {
    QString grade;
    std::map<std::string, QString> parameters;
    std::map<std::string, QString> quietZones;
};

Promise Parse(const std::string &line)
{
    Promise p;
    const std::string head = "; Shows: grade ";
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    EXPECT_GE(line.size(), head.size() + 1) << line;
    if (line.rfind(head, 0) != 0 || line.size() <= head.size())
        return p;
    p.grade = QString(QChar::fromLatin1(line[head.size()]));
    const std::string faultsHead = "; faults: ";
    const size_t at = line.find(faultsHead);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.back(), '.') << line;
    if (at == std::string::npos)
        return p;
    const std::string faults = line.substr(at + faultsHead.size(), line.size() - at - faultsHead.size() - 1);
    if (faults == "none")
        return p;
    size_t from = 0;
    while (from < faults.size()) {
        size_t end = faults.find(", ", from);
        if (end == std::string::npos)
            end = faults.size();
        const std::string fault = faults.substr(from, end - from);
        from = end + 2;
        bool zone = false;
        for (const char *side : {"left", "right"}) {
            const std::string head = std::string(side) + " quiet zone \"";
            if (fault.rfind(head, 0) == 0 && fault.back() == '"') {
                p.quietZones[side] = QString::fromStdString(fault.substr(head.size(), fault.size() - head.size() - 1));
                zone = true;
            }
        }
        if (zone)
            continue;
        // "<parameter> <letter>"
        const size_t blank = fault.rfind(' ');
        EXPECT_NE(blank, std::string::npos) << fault;
        if (blank != std::string::npos)
            p.parameters[fault.substr(0, blank)] = QString::fromStdString(fault.substr(blank + 1));
    }
    return p;
}

// The code shows the promised grade and faults, and nothing else fails.
void ExpectShows(const Shown &shown, const Promise &promise, const QString &data, const std::string &what)
{
    EXPECT_EQ(shown.scans, 10) << what << ": every scan decodes";
    EXPECT_EQ(shown.text, data) << what;
    EXPECT_EQ(shown.grade, promise.grade) << what;
    for (const auto &[name, letter] : shown.parameters) {
        const auto promised = promise.parameters.find(name);
        EXPECT_EQ(letter, promised == promise.parameters.end() ? QStringLiteral("A") : promised->second)
            << what << ": " << name;
    }
    for (const auto &[name, letter] : promise.parameters)
        EXPECT_TRUE(shown.parameters.count(name)) << what << ": no parameter " << name;
    for (const char *side : {"left", "right"}) {
        const std::vector<TBarText> &zones = std::string(side) == "left" ? shown.left : shown.right;
        const auto promised = promise.quietZones.find(side);
        for (size_t k = 0; k < zones.size(); ++k) {
            if (promised == promise.quietZones.end())
                EXPECT_EQ(zones[k].State, bsPass)
                    << what << ": " << side << " quiet zone of scan " << k << " " << zones[k].Caption.toStdString();
            else
                EXPECT_EQ(zones[k].Caption, promised->second) << what << ": " << side << " quiet zone of scan " << k;
        }
    }
}

// The data a section's symbol carries as the verifier shows it: its Data
// without the brackets of GS1 application identifiers, else the desk
// reader's EAN-13.
QString DataOf(const std::string &ini)
{
    std::string data = "5901234123457";
    size_t at = ini.find("\nData=");
    if (at != std::string::npos) {
        const size_t from = at + 6;
        data = ini.substr(from, ini.find('\n', from) - from);
    }
    QString text = QString::fromStdString(data);
    text.remove(u'[').remove(u']');
    return text;
}

struct Example {
    std::string name;
    std::string ini;      // the section as a settings file
    std::string promise;  // its "; Shows:" line
};

// The shipped file as it stands (its one live section), then each of its
// commented-out examples uncommented; each with the "Shows:" line above it.
std::vector<Example> ShippedExamples()
{
    std::ifstream in(QV_SOURCE_DIR "/platform/reader/Reader.ini.example");
    EXPECT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<Example> examples;
    std::string promise, whole;
    for (const std::string &line : lines)
        whole += line + "\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.rfind("; Shows:", 0) == 0) {
            promise = line;
        } else if (line.rfind("[", 0) == 0) {
            examples.push_back({line, whole, promise});
            promise.clear();
        } else if (line.rfind(";[", 0) == 0) {
            std::string section;
            for (size_t k = i; k < lines.size() && lines[k].size() > 1 && lines[k][0] == ';' && lines[k][1] != ' '; ++k)
                section += lines[k].substr(1) + "\n";
            examples.push_back({line.substr(1), section, promise});
            promise.clear();
        }
    }
    return examples;
}

TEST(DeskReader, FaultlessSymbolsGradeAWithBothQuietZonesWhole)
{
    const char *const cases[] = {
        "[A]\n",
        "[A]\nSymbology=Code128\nData=QELVAR-0042\n",
        // A scan as long as the symbol needs.
        "[A]\nSymbology=Code128\nData=QELVAR-0042\nNumOfSamples=0\n",
        "[A]\nSymbology=Code128\nData=QELVAR-0042\nXDim=500\n",
        "[A]\nSymbology=Code39\nData=QELVAR42\n",
    };
    for (const char *ini : cases)
        ExpectShows(TenScans(ini), Parse("; Shows: grade A; faults: none."), DataOf(ini), ini);
}

// Quiet zones printed from 4 to 15 modules wide on either side of a Code
// 128, each ended by a dark frame, scanned either way: a zone narrower than
// the 10 modules required measures as printed on both sides; a wider one
// measures as the required 10 (and a sample), since the analysis looks no
// further than the required zone. No side loses part of a module.
TEST(DeskReader, BothQuietZonesMeasureAsPrintedUpToTheRequiredWidth)
{
    constexpr int required = 10;
    for (const char *direction : {"forward", "reverse"}) {
        for (int width = 4; width <= 15; ++width) {
            for (const auto &[left, right] : {std::pair{width, 11}, std::pair{11, width}}) {
                const std::string ini =
                    "[A]\nSymbology=Code128\nData=QELVAR-0042\nSurround=0.03\nDirection=" + std::string(direction)
                    + "\nQuietLeft=" + std::to_string(left) + "\nQuietRight=" + std::to_string(right) + "\n";
                const Shown shown = TenScans(ini);
                ASSERT_EQ(shown.scans, 10) << ini;
                for (size_t k = 0; k < shown.leftModules.size(); ++k) {
                    SCOPED_TRACE(ini + "scan " + std::to_string(k));
                    EXPECT_NEAR(shown.leftModules[k], std::min(left, required) + 0.05, 0.15);
                    EXPECT_NEAR(shown.rightModules[k], std::min(right, required) + 0.05, 0.15);
                }
            }
        }
    }
}

TEST(ReaderExamples, EachShowsWhatItsCommentPromises)
{
    const std::vector<Example> examples = ShippedExamples();
    EXPECT_GE(examples.size(), 8u);
    for (const Example &e : examples) {
        ASSERT_FALSE(e.promise.empty()) << e.name << " promises nothing";
        const size_t section = e.ini.find("\n" + e.name + "\n");
        ExpectShows(TenScans(e.ini), Parse(e.promise),
                    DataOf(section == std::string::npos ? e.ini : e.ini.substr(section)), e.name);
    }
}

// The promise lines are read as their words say.
TEST(ReaderExamples, PromiseLines)
{
    const Promise p =
        Parse("; Shows: grade F; faults: left quiet zone \"Error: = 4 ( < 10)\", Defects C, Decodability B.");
    EXPECT_EQ(p.grade, QStringLiteral("F"));
    EXPECT_EQ(p.quietZones, (std::map<std::string, QString>{{"left", QStringLiteral("Error: = 4 ( < 10)")}}));
    EXPECT_EQ(p.parameters, (std::map<std::string, QString>{{"Defects", QStringLiteral("C")},
                                                            {"Decodability", QStringLiteral("B")}}));
    const Promise none = Parse("; Shows: grade A; faults: none.");
    EXPECT_EQ(none.grade, QStringLiteral("A"));
    EXPECT_TRUE(none.parameters.empty() && none.quietZones.empty());
}

}  // namespace
