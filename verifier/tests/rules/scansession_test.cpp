// The scan session's operations over a fake host: what they ask of the
// windows, in which order, and what they leave in the session.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

#include <kestrel.h>

#include "pluginresults.h"
#include "scansession.h"
#include "settings.h"

namespace {

// Every request of the session, as one line each.
class FakeHost : public TScanSessionHost {
public:
    QStringList Calls;
    // What the host answers.
    QString Chosen = QStringLiteral("/scans/00000001.scn");
    bool SaveSucceeds = true;
    bool SaveThrows = false;
    bool CsvThrows = false;
    bool PrintThrows = false;
    bool Calibrating = false;
    bool Running = false;
    // The session the main window would read the store into as the views
    // follow it (none: the store is not read).
    TScanSession *Reads = nullptr;

    void ShowProgress(const QString &text) override { Calls << QStringLiteral("progress ") + text; }
    void TellOperator(const QString &text) override { Calls << QStringLiteral("tell ") + text; }
    bool CalibrationShown() override { return Calibrating; }
    void ScanCountChanged() override
    {
        Calls << QStringLiteral("count");
        if (Reads)
            Reads->ReadStore();
    }
    void ShowInfo(const QString &text) override { Calls << QStringLiteral("info ") + text; }
    bool ContinuousScanRunning() override { return Running; }
    void ShowPluginResults(bool reset) override
    {
        Calls << (reset ? QStringLiteral("grid cleared") : QStringLiteral("grid filled"));
    }
    QString ChooseAutoSaveFile() override
    {
        Calls << QStringLiteral("choose");
        return Chosen;
    }
    bool SaveScanFile(const QString &file, bool runLogCommand) override
    {
        Calls << QStringLiteral("save %1 log=%2").arg(file).arg(runLogCommand);
        if (SaveThrows)
            throw std::runtime_error("disk gone");
        return SaveSucceeds;
    }
    void WriteCsvLine(const QString &csvFile, const QString &scanFile) override
    {
        Calls << QStringLiteral("csv %1 [%2]").arg(csvFile, scanFile);
        if (CsvThrows)
            throw std::runtime_error("csv locked");
    }
    bool PrintScans() override
    {
        Calls << QStringLiteral("print");
        if (PrintThrows)
            throw std::runtime_error("no printer");
        return true;
    }
};

}  // namespace

TEST(ScanSessionAutoSave, SavesWritesAndPrintsAsTheSettingsAsk)
{
    struct Case {
        const char *name;
        bool save, csv, print, log;
        QString chosen;
        bool saveSucceeds;
        QStringList calls;
        QString autoSaved;
    };
    const QString file = QStringLiteral("/scans/00000001.scn");
    const QString csv = QStringLiteral("/scans/codes.csv");
    // The save of the file with its log flag, and the CSV line naming a
    // scan file.
    const auto save = [&](bool log) {
        return QStringList{QStringLiteral("choose"), QStringLiteral("progress Autosaving \"%1\"...").arg(file),
                           QStringLiteral("save %1 log=%2").arg(file).arg(log)};
    };
    const auto line = [&](const QString &scanFile) { return QStringLiteral("csv %1 [%2]").arg(csv, scanFile); };
    const QStringList printing = {QStringLiteral("progress Autoprinting..."), QStringLiteral("print")};
    const Case cases[] = {
        {"nothing asked", false, false, false, false, file, true, {}, {}},
        {"save only", true, false, false, true, file, true, save(true), file},
        // The CSV line names the file the scans went to ...
        {"save and csv", true, true, false, false, file, true, save(false) << line(file), file},
        // ... none when the save failed, and the set does not count as saved.
        {"save failed", true, true, false, false, file, false, save(false) << line({}), {}},
        // The operator cancelled the save dialog: no save, the line still.
        {"name refused", true, true, false, false, QString(), true, {QStringLiteral("choose"), line({})}, {}},
        {"csv only", false, true, false, false, file, true, {line({})}, {}},
        {"print only", false, false, true, false, file, true, printing, {}},
    };
    for (const Case &c : cases) {
        TVerifierSettings settings;
        settings.AutoSaveData = c.save ? Qt::Checked : Qt::Unchecked;
        settings.AutoSaveEnable = c.csv ? Qt::Checked : Qt::Unchecked;
        settings.AutoSaveFile = csv;
        settings.AutoPrint = c.print;
        settings.LogAutoSave = c.log;
        FakeHost host;
        host.Chosen = c.chosen;
        host.SaveSucceeds = c.saveSucceeds;
        TScanSession session;
        session.AutoSave(settings, host);
        EXPECT_EQ(host.Calls, c.calls) << c.name;
        EXPECT_EQ(session.AutoSavedFile(), c.autoSaved) << c.name;
    }
}

TEST(ScanSessionAutoSave, NoCsvLineWithoutACsvFile)
{
    TVerifierSettings settings;
    settings.AutoSaveEnable = Qt::Checked;
    settings.AutoSaveFile.clear();
    FakeHost host;
    TScanSession session;
    session.AutoSave(settings, host);
    EXPECT_TRUE(host.Calls.isEmpty()) << host.Calls.join(u'\n').toStdString();
}

TEST(ScanSessionAutoSave, AFailureIsToldAndThePrintStillComes)
{
    const QString file = QStringLiteral("/scans/00000001.scn");
    const QString csv = QStringLiteral("/scans/codes.csv");
    TVerifierSettings settings;
    settings.AutoSaveData = Qt::Checked;
    settings.AutoSaveEnable = Qt::Checked;
    settings.AutoSaveFile = csv;
    settings.AutoPrint = true;

    {
        // The save throws: no CSV line, the set not saved, the print comes.
        FakeHost host;
        host.SaveThrows = true;
        TScanSession session;
        session.AutoSave(settings, host);
        EXPECT_EQ(host.Calls,
                  (QStringList{QStringLiteral("choose"), QStringLiteral("progress Autosaving \"%1\"...").arg(file),
                               QStringLiteral("save %1 log=0").arg(file),
                               QStringLiteral("tell Error \"disk gone\" while auto-saving"),
                               QStringLiteral("progress Autoprinting..."), QStringLiteral("print")}));
        EXPECT_TRUE(session.AutoSavedFile().isEmpty());
    }
    {
        // The CSV line throws after the save: the file stays the set's.
        FakeHost host;
        host.CsvThrows = true;
        host.PrintThrows = true;
        TScanSession session;
        session.AutoSave(settings, host);
        EXPECT_EQ(host.Calls,
                  (QStringList{QStringLiteral("choose"), QStringLiteral("progress Autosaving \"%1\"...").arg(file),
                               QStringLiteral("save %1 log=0").arg(file), QStringLiteral("csv %1 [%2]").arg(csv, file),
                               QStringLiteral("tell Error \"csv locked\" while auto-saving"),
                               QStringLiteral("progress Autoprinting..."), QStringLiteral("print"),
                               QStringLiteral("tell Error \"no printer\" while auto-printing")}));
        EXPECT_EQ(session.AutoSavedFile(), file);
    }
}

namespace {

// The core's store holding a stored set of scans, and a session over it.
class ScanSessionAfterScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        char extra[4096];
        unsigned length = sizeof extra;
        ASSERT_EQ(tessera_load(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn", &length, extra), 0);
        store = tessera_data();
        ASSERT_GT(store->count, 0);
        session.SetPluginResults(&results);
        settings.AutoSaveData = Qt::Checked;
    }

    // The set holds `limit` scans: full when it is the store's count.
    void SetLimit(int limit) { ASSERT_EQ(tessera_scanupto(limit), limit); }

    bool Asked(const QString &call) const { return host.Calls.contains(call); }
    bool Saved() const { return host.Calls.contains(QStringLiteral("choose")); }
    const QString ready = QStringLiteral("progress Ready to scan");

    const polyscan *store = nullptr;
    TVerifierSettings settings;
    FakeHost host;
    TScanSession session;
    TPluginResults results{&settings};
};

const QString kNotFound = QStringLiteral("tell Warning: complete code not found in %1 scans");

}  // namespace

TEST_F(ScanSessionAfterScan, AFullSetCompletesItsCodeRunsThePluginsAndIsSaved)
{
    SetLimit(store->count);
    session.UpdateAfterScan(0, settings, host);
    const QString file = host.Chosen;
    EXPECT_EQ(host.Calls, (QStringList{QStringLiteral("progress Updating display..."), QStringLiteral("count"),
                                       QStringLiteral("grid filled"), QStringLiteral("choose"),
                                       QStringLiteral("progress Autosaving \"%1\"...").arg(file),
                                       QStringLiteral("save %1 log=0").arg(file), ready}));
    EXPECT_TRUE(session.CodeComplete());
    EXPECT_EQ(session.AutoSavedFile(), file);
    // The results hold the code of the set.
    ASSERT_FALSE(results.Items().isEmpty());
    EXPECT_FALSE(results.Items()[0].Output.isEmpty());
    EXPECT_FALSE(session.AverageOverBusy);
}

TEST_F(ScanSessionAfterScan, AutoSaveWaitsForAFullSetAndTheSettings)
{
    struct Case {
        const char *name;
        bool full, autoSave, calibrating, calibAutoSave;
        bool saved;
    };
    for (const Case &c :
         {Case{"set not full", false, true, false, false, false},
          Case{"auto-save off", true, false, false, false, false}, Case{"calibrating", true, true, true, false, false},
          Case{"calibrating, saves wanted", true, true, true, true, true}}) {
        SetLimit(c.full ? store->count : store->count + 1);
        settings.AutoSaveData = c.autoSave ? Qt::Checked : Qt::Unchecked;
        settings.CalibAutoSave = c.calibAutoSave;
        host.Calls.clear();
        host.Calibrating = c.calibrating;
        session.SetCodeComplete(false);
        session.UpdateAfterScan(0, settings, host);
        EXPECT_EQ(Saved(), c.saved) << c.name;
        EXPECT_EQ(host.Calls.last(), ready) << c.name;
    }
}

TEST_F(ScanSessionAfterScan, ScansThatDisagreeResetTheCodeAndWidenTheSet)
{
    SetLimit(store->count);
    session.SetCodeComplete(true);
    const int before = session.AverageOver();
    session.UpdateAfterScan(2, settings, host);
    EXPECT_FALSE(session.CodeComplete());
    EXPECT_TRUE(Asked(QStringLiteral("grid cleared")));
    EXPECT_FALSE(Asked(QStringLiteral("grid filled")));
    // A full set takes one scan more; the count is the program's, not the
    // operator's choice.
    EXPECT_EQ(session.AverageOver(), before + 1);
    EXPECT_EQ(session.AverageOverRequest(), before);
    // The full set has no complete code: the operator is told, the scans
    // are still saved.
    EXPECT_TRUE(Asked(kNotFound.arg(store->count)));
    EXPECT_TRUE(Saved());
}

TEST_F(ScanSessionAfterScan, CalibrationScansRunThePluginsOnlyWhenAsked)
{
    SetLimit(store->count);
    host.Calibrating = true;
    session.UpdateAfterScan(0, settings, host);
    EXPECT_TRUE(session.CodeComplete());
    EXPECT_FALSE(Asked(QStringLiteral("grid filled")));
    EXPECT_TRUE(results.Items().isEmpty());

    settings.CalibRunPlugins = true;
    session.SetCodeComplete(false);
    host.Calls.clear();
    session.UpdateAfterScan(0, settings, host);
    EXPECT_TRUE(Asked(QStringLiteral("grid filled")));
    EXPECT_FALSE(results.Items().isEmpty());
}

TEST_F(ScanSessionAfterScan, TheAveragingCountIsKeptAtTheMinimum)
{
    SetLimit(store->count + 1);
    settings.MinScanUpTo = 5;
    session.ShowAverageOver(3);
    session.UpdateAfterScan(0, settings, host);
    EXPECT_EQ(session.AverageOver(), 5);
    EXPECT_EQ(session.AverageOverMinimum(), 5);
    // The views follow the store, then the new count.
    EXPECT_EQ(host.Calls.mid(0, 3), (QStringList{QStringLiteral("progress Updating display..."),
                                                 QStringLiteral("count"), QStringLiteral("count")}));
}

namespace {

// Scan files loaded into the core's store through the session, the main
// window's reading of the store played by the fake host.
class ScanSessionLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(tessera_init(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        // The core's store outlives a test in its process: each starts empty,
        // as a program does.
        tessera_clear();
        ASSERT_TRUE(dir.isValid());
        session.SetPluginResults(&results);
        host.Reads = &session;
    }

    bool Load(const QString &file)
    {
        QString error;
        const bool loaded = session.LoadScan(file, error, QString(), false, host);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return loaded;
    }
    QByteArray EanBytes() const
    {
        QFile file(ean);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QString Written(const char *name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QString StoreText()
    {
        const polyscan *store = tessera_data();
        return store->count > 0 ? CountedText(store->views[0].text) : QString();
    }
    static QString CountedText(const char_array *text)
    {
        return text && text->bytes ? QString::fromLatin1(text->bytes, text->length) : QString();
    }

    const QString ean = QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/ean.scn");
    const QString c128 = QStringLiteral(QV_SOURCE_DIR "/report_generator/tests/data/c128.scn");
    QTemporaryDir dir;
    TVerifierSettings settings;
    FakeHost host;
    TScanSession session;
    TPluginResults results{&settings};
};

}  // namespace

TEST_F(ScanSessionLoad, AFileTakesTheStoreAndItsSetSize)
{
    ASSERT_TRUE(Load(c128));
    const polyscan *store = tessera_data();
    ASSERT_GT(store->count, 0);
    EXPECT_EQ(session.CurrentScanFile(), c128);
    EXPECT_EQ(session.ScanCount(), store->count);
    EXPECT_EQ(session.AverageOver(), store->limit);
    EXPECT_EQ(session.AverageOverMinimum(), store->limit);
    EXPECT_EQ(host.Calls.last(), QStringLiteral("info ") + c128);
    // The results are the file's, item 0 its code.
    ASSERT_FALSE(results.Items().isEmpty());

    // The next file replaces it whole.
    ASSERT_TRUE(Load(ean));
    EXPECT_EQ(session.CurrentScanFile(), ean);
    EXPECT_EQ(tessera_data()->count, session.ScanCount());
}

TEST_F(ScanSessionLoad, TheScansInHandComeBackWholeAfterAFileThatDoesNotRead)
{
    const QByteArray bytes = EanBytes();
    // Cut short, and damaged in its middle.
    const QString cut = Written("cut.scn", bytes.left(bytes.size() / 3));
    QByteArray damaged = bytes;
    damaged.replace(bytes.size() / 3, bytes.size() / 3, QByteArray(bytes.size() / 3, '\xff'));
    const QString broken = Written("broken.scn", damaged);

    for (const QString &bad : {cut, broken}) {
        SCOPED_TRACE(bad.toStdString());
        ASSERT_TRUE(Load(c128));
        const QString autoSaved = dir.filePath(QStringLiteral("auto.scn"));
        session.SetAutoSavedFile(autoSaved);
        const int count = tessera_data()->count;
        const QString text = StoreText();
        const QList<TPluginResultItem> items = results.Items();
        host.Calls.clear();

        EXPECT_FALSE(Load(bad));
        EXPECT_EQ(tessera_data()->count, count);
        EXPECT_EQ(StoreText(), text);
        EXPECT_EQ(session.ScanCount(), count);
        EXPECT_EQ(results.Items().size(), items.size());
        // The scans are still those of their file, and still auto-saved.
        EXPECT_EQ(session.CurrentScanFile(), c128);
        EXPECT_EQ(session.AutoSavedFile(), autoSaved);
        ASSERT_EQ(host.Calls.size(), 3) << host.Calls.join(u'\n').toStdString();
        EXPECT_TRUE(
            host.Calls[0].startsWith(QStringLiteral("tell The file \"%1\" is not a valid saved scan (").arg(bad)))
            << host.Calls[0].toStdString();
        EXPECT_EQ(host.Calls.mid(1),
                  (QStringList{QStringLiteral("count"), QStringLiteral("info Cannot understand file")}));
    }
}

TEST_F(ScanSessionLoad, NothingIsLoadedOverARunOrFromAMissingFile)
{
    ASSERT_TRUE(Load(ean));
    const int count = tessera_data()->count;
    host.Calls.clear();

    const QString missing = dir.filePath(QStringLiteral("missing.scn"));
    EXPECT_FALSE(Load(missing));
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("tell The file \"%1\" could not be found").arg(missing)});

    // A continuous run fills the store: the file is refused without a word.
    host.Calls.clear();
    host.Running = true;
    EXPECT_FALSE(Load(c128));
    EXPECT_TRUE(host.Calls.isEmpty());
    EXPECT_EQ(tessera_data()->count, count);
    EXPECT_EQ(session.CurrentScanFile(), ean);
}

TEST_F(ScanSessionLoad, AnEmptyStoreStaysEmptyAfterAFileThatDoesNotRead)
{
    const QByteArray bytes = EanBytes();
    EXPECT_FALSE(Load(Written("cut.scn", bytes.left(bytes.size() / 3))));
    EXPECT_EQ(tessera_data()->count, 0);
    EXPECT_EQ(session.ScanCount(), 0);
    EXPECT_TRUE(session.CurrentScanFile().isEmpty());
    EXPECT_EQ(host.Calls.last(), QStringLiteral("info Cannot understand file"));
}

// The continuous-scan button over readers coming and going and the
// operator's presses: enabled for a fast reader that is there, down when
// wanted (by default, or as last chosen), and a choice only once the
// operator pressed the enabled button.
TEST(ScanSessionContinuous, TheButtonFollowsTheReaderAndOnlyAChoiceIsKept)
{
    struct Step {
        const char *name;
        char action;  // r: a reader (fast, there), c: the operator's press (down)
        bool a, b;
        bool enabled, down, moved, setting, chosen;
    };
    const Step steps[] = {
        {"a desk reader", 'r', false, true, false, false, false, true, false},
        {"a fast reader: down, as wanted by default", 'r', true, true, true, true, true, true, false},
        {"the reader gone", 'r', true, false, false, false, true, true, false},
        {"the fast reader back", 'r', true, true, true, true, true, true, false},
        {"turned off", 'c', false, false, true, false, false, false, true},
        {"a desk reader again", 'r', false, true, false, false, false, false, true},
        {"the fast reader stays up as chosen", 'r', true, true, true, false, false, false, true},
        {"turned on", 'c', true, false, true, true, false, true, true},
    };
    TScanSession session;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        bool moved = false;
        if (s.action == 'r')
            moved = session.FollowContScanReader(s.a, s.b);
        else
            session.ChooseContScan(s.a);
        EXPECT_EQ(session.ContScanButtonEnabled, s.enabled);
        EXPECT_EQ(session.ContScanButtonDown, s.down);
        if (s.action == 'r') {
            EXPECT_EQ(moved, s.moved);
        }
        EXPECT_EQ(session.ContScanSetting, s.setting);
        EXPECT_EQ(session.ContScanChosen(), s.chosen);
    }
}
