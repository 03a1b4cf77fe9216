// The data views over a CSV file and an SQLite table (the record view, the
// data window and its export), the dialogs of the reference mode, and the
// reference mode's branches answered by a script.
#include "CSVLookup.h"
#include "CSVUtils.h"
#include "ConnectionDialog.h"
#include "LookupWindows.h"
#include "hostile_cells.h"
#include "qmx_loader.h"
#include "qt_application.h"
#include "save_faults.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using lookup_test::WindowFixture;

enum class Kind { csv, sqlite };

void PrintTo(Kind kind, std::ostream *out)
{
    *out << (kind == Kind::csv ? "CSV file" : "SQLite database");
}

class DataViews : public WindowFixture, public testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        qv_test::EnsureApplication("lookup_window_tests");
        WindowFixture::SetUp();
    }

    // The source with these records (code, name, note).
    void Open(const std::vector<std::array<const char *, 3>> &records)
    {
        TIniFile ini(ini_);
        if (GetParam() == Kind::csv) {
            QByteArray text = "code,name,note\r\n";
            const auto field = [](const char *v) {
                const QByteArray b(v);
                return b.contains(',') ? '"' + b + '"' : b;
            };
            for (const auto &r : records)
                text += field(r[0]) + ',' + field(r[1]) + ',' + field(r[2]) + "\r\n";
            lookup_test::WriteFile(Path("items.csv"), text);
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("LocalFileName"), Path("items.csv"));
            ini.WriteBool(QStringLiteral("Fenwick"), QStringLiteral("FieldNamesInFirstRecord"), true);
        } else {
            QStringList statements{QStringLiteral("create table items (code text, name text, note text)")};
            for (const auto &r : records)
                statements << QStringLiteral("insert into items values ('%1', '%2', '%3')")
                                  .arg(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]), QString::fromLatin1(r[2]));
            lookup_test::MakeSQLite(Path("items.db"), statements);
            ini.WriteString(QStringLiteral("Database"), QStringLiteral("ConnectionStr"),
                            QStringLiteral("Provider=SQLite;Data Source=") + Path("items.db"));
        }
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("LookupField"), QStringLiteral("code"));
        ini.WriteBool(QStringLiteral("ProdFields"), QStringLiteral("name"), true);
        Load();
        ASSERT_EQ(plugin_->LoadError(), "");
    }

    GridData Grid()
    {
        TDBCSVLookup &facade = plugin_->Facade();
        return facade.UseCSV() ? CSVGridData(facade, false) : TableGridData(facade);
    }

    bool csv() const { return GetParam() == Kind::csv; }
};

TEST_P(DataViews, TheDataWindowShowsEveryRecordAndExportsThem)
{
    Open({});
    GridData grid = Grid();
    const std::vector<std::string> names{"code", "name", "note"};
    std::vector<std::string> header = names;
    if (csv())
        header.insert(header.begin(), "#");
    EXPECT_EQ(grid.header, header);
    EXPECT_TRUE(grid.rows.empty());

    NewPlugin();
    lookup_test::WriteFile(ini_, "");
    QFile::remove(Path("items.db"));
    Open({{{"A1", "Alpha, the first", ""}}, {{"B2", "Bravo", "x"}}});
    grid = Grid();
    ASSERT_EQ(grid.rows.size(), 2u);
    if (csv()) {
        // Each row begins with the record's line in the file.
        EXPECT_EQ(grid.rows[0][0], "1");
        EXPECT_EQ(grid.rows[1][0], "2");
    }
    EXPECT_EQ(grid.rows[1].back(), "x");

    // The export read back by the suite's CSV splitter: the same records.
    TGridViewForm window;
    window.show();
    window.Draw(grid);
    EXPECT_EQ(window.SGCSV->rowCount(), 2);
    EXPECT_EQ(window.SGCSV->columnCount(), static_cast<int>(header.size()));
    ASSERT_EQ(window.ExportTo(Path("export.csv")), "");
    const QList<QByteArray> lines = lookup_test::ReadFile(Path("export.csv")).split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the end
    std::vector<std::vector<std::string>> read;
    for (int i = 0; i < 3; ++i)
        read.push_back(SplitCSV("\"", ",", lines[i].chopped(1).toStdString()));
    EXPECT_EQ(read[0], names);
    EXPECT_EQ(read[1], (std::vector<std::string>{"A1", "Alpha, the first", ""}));
    EXPECT_EQ(read[2], (std::vector<std::string>{"B2", "Bravo", "x"}));
    Shot(&window, csv() ? "lookup_data_csv.png" : "lookup_data_sqlite.png");
}

// The export follows the suite's formula rule on every cell; the export and
// the CSV lookup's rewrite of its file keep the old file when a save fails.
TEST(DataExport, FormulasNeutralisedAndFailedSavesKeepTheOldFiles)
{
    qv_test::EnsureApplication("lookup_window_tests");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GridData grid;
    grid.header = {"value"};
    for (const qvtest::HostileCell &c : qvtest::HostileCells())
        grid.rows.push_back({c.value});
    TGridViewForm window;
    window.Draw(grid);
    const QString exported = dir.filePath(QStringLiteral("export.csv"));
    ASSERT_EQ(window.ExportTo(exported), "");
    const QString text = QString::fromStdString(qvtest::FileBytes(exported.toStdString()));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(qvtest::HostileCells().size()) + 2);
    for (size_t i = 0; i < qvtest::HostileCells().size(); ++i) {
        const std::vector<std::string> cells = SplitCSV("\"", ",", lines[static_cast<qsizetype>(i) + 1].toStdString());
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0], qvtest::HostileCells()[i].cell) << qvtest::HostileCells()[i].value;
    }

    const std::string data = dir.filePath(QStringLiteral("items.csv")).toStdString();
    qvtest::PutFile(data, "code,name\r\nA1,Alpha\r\n");
    TCSVLookup lookup(data, 0, true, "\"", ",");
    ASSERT_TRUE(lookup.AppendRecord({"B2", "Bravo"}));
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"the data window's export", exported.toStdString(), "old,export\r\n", false,
         [&](std::string &message) {
             message = window.ExportTo(exported);
             return message.empty();
         }},
        {"the CSV lookup's file", data, "code,name\r\nA1,Alpha\r\n", false,
         [&](std::string &message) { return qvtest::Returned([&] { lookup.SaveFile(); }, message); }},
    });
}

// The data window is filled before it is first shown, as "View Data" does:
// every column shows its title and texts whole; only a very long text is
// cut, in a wide column.
class DataWindow : public WindowFixture {
protected:
    void SetUp() override
    {
        qv_test::EnsureApplication("lookup_window_tests");
        WindowFixture::SetUp();
    }
};

TEST_F(DataWindow, ColumnsFitTheirTitlesAndTexts)
{
    const std::string longNote(300, 'n');
    GridData grid;
    grid.header = {"#", "Code", "Description", "Reference", "Note"};
    grid.rows = {{"1", "4006381333931", "Pencil, HB, yellow", "R-1", longNote},
                 {"2", "5012345678900", "Eraser", "REF-000042", "x"}};
    TGridViewForm window;
    window.Draw(grid);
    window.show();
    QApplication::processEvents();
    const QFontMetrics cells = window.SGCSV->fontMetrics();
    const QFontMetrics titles = window.SGCSV->horizontalHeader()->fontMetrics();
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(grid.header[static_cast<size_t>(c)]);
        int needed = titles.horizontalAdvance(ToQ(grid.header[static_cast<size_t>(c)]));
        for (const auto &row : grid.rows)
            needed = std::max(needed, cells.horizontalAdvance(ToQ(row[static_cast<size_t>(c)])));
        EXPECT_GE(window.SGCSV->columnWidth(c), needed);
    }
    const int note = window.SGCSV->columnWidth(4);
    EXPECT_GE(note, cells.horizontalAdvance(QString(20, u'n')));
    EXPECT_LT(note, cells.horizontalAdvance(ToQ(longNote)) / 2);
    // Filled again while shown, the widths follow the new texts.
    grid.rows = {{"1", "4006381333931", "A much longer description than before", "R-1", "x"}};
    window.Draw(grid);
    EXPECT_GE(window.SGCSV->columnWidth(2), cells.horizontalAdvance(ToQ(grid.rows[0][2])));
    EXPECT_LT(window.SGCSV->columnWidth(4), note);
    Shot(&window, "lookup_data_columns.png");
}

TEST_P(DataViews, NewAppendDeleteAndMovingThroughTheRecords)
{
    Open({{{"A1", "Alpha", ""}}, {{"B2", "Bravo", ""}}});
    TRecordView &view = plugin_->RecordView();
    ASSERT_EQ(view.Rows().size(), 3u);
    EXPECT_TRUE(view.Rows()[0].readOnly);  // the lookup field
    // In file order (the database: in key order).
    view.useIndex = false;
    view.Navigate(TRecordView::first);
    // The database lookup moves through the keys, the CSV lookup through
    // the index.
    EXPECT_EQ(view.Rows()[0].value, "A1");
    view.Navigate(TRecordView::next);
    EXPECT_EQ(view.Rows()[1].value, "Bravo");
    view.Navigate(TRecordView::last);
    EXPECT_EQ(view.Rows()[0].value, "B2");
    EXPECT_FALSE(view.Status().empty());

    view.NewRecord("");
    EXPECT_FALSE(view.Rows()[0].readOnly);
    EXPECT_TRUE(view.AppendEnabled());
    EXPECT_FALSE(view.DeleteEnabled());
    TRecordViewForm newRecord(view);
    Shot(&newRecord, csv() ? "lookup_record_new_csv.png" : "lookup_record_new_sqlite.png");
    view.SetValue(0, "C3");
    view.SetValue(1, "Charlie");
    view.Append();
    EXPECT_FALSE(view.AppendEnabled());
    // Delete comes back once there is a record of the file again; a
    // database table's records are not deleted here.
    EXPECT_EQ(view.DeleteEnabled(), csv());
    EXPECT_EQ(plugin_->Run(symC39, "C3", 0).output, "Charlie");
    EXPECT_EQ(Grid().rows.size(), 3u);

    TRecordViewForm window(view);
    view.Navigate(TRecordView::first);
    window.Draw();
    EXPECT_EQ(window.VLERecord->rowCount(), 3);
    EXPECT_EQ(window.VLERecord->item(0, 0)->text(), QStringLiteral("code"));
    EXPECT_FALSE(window.VLERecord->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(window.VLERecord->item(1, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(window.SBAppend->isEnabled());
    EXPECT_EQ(window.SBNew->toolTip(), QStringLiteral("Create a new (blank) record"));
    Shot(&window, csv() ? "lookup_record_csv.png" : "lookup_record_sqlite.png");

    std::vector<std::string> questions;
    const auto yes = [&](const std::string &q) {
        questions.push_back(q);
        return true;
    };
    // Shown by a call that shows its result: the record Delete asks about.
    plugin_->Run(symC39, "C3", 1);
    const std::string message = view.Delete(yes);
    if (csv()) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to delete this record?"});
        EXPECT_EQ(plugin_->Run(symC39, "C3", 0).result, -1);
        EXPECT_EQ(Grid().rows.size(), 2u);
    } else {
        EXPECT_EQ(message, "Deleting records is not yet implemented for ADO lookup");
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(Grid().rows.size(), 3u);
    }
}

// A key not found on a shown call: the operator may start a new record
// holding it.
TEST_P(DataViews, NotFoundOnAShownCallOffersANewRecord)
{
    Open({{{"A1", "Alpha", ""}}});
    prompts_->confirms = {true};
    const qmxkit::Answer a = plugin_->Run(symC39, "Z9", 1);
    EXPECT_EQ(a.output, "Z9:Not Found");
    ASSERT_EQ(prompts_->asked.size(), 1u);
    EXPECT_EQ(prompts_->asked[0], "Z9:Not Found. Do you want to insert a new record?");
    const TRecordView &view = plugin_->RecordView();
    EXPECT_EQ(view.Rows()[0].value, "Z9");
    EXPECT_TRUE(view.Rows()[0].readOnly);
    EXPECT_TRUE(view.AppendEnabled());
    // No: an empty record to fill.
    prompts_->confirms = {false};
    plugin_->Run(symC39, "Z9", 1);
    EXPECT_EQ(view.Rows()[0].value, "");
    EXPECT_FALSE(view.Rows()[0].readOnly);
    // A live scan asks nothing.
    prompts_->asked.clear();
    plugin_->Run(symC39, "Z9", 0);
    EXPECT_TRUE(prompts_->asked.empty());
}

// Append with a key that the source holds already: the CSV file and the
// database table alike refuse it, say so, and keep their records; a new key
// is added once.
TEST_P(DataViews, AppendOfAKeyTheSourceHoldsIsRefused)
{
    Open({{{"A1", "Alpha", ""}}, {{"B2", "Bravo", ""}}});
    TRecordView &view = plugin_->RecordView();
    const std::string where = csv() ? "file" : "table";
    struct Case {
        const char *key, *name;
        std::string message;
        size_t records;
    };
    const Case cases[] = {
        {"A1", "Alpha again", "A record with the key \"A1\" is in the " + where + " already: nothing was appended", 2},
        {"C3", "Charlie", "", 3},
        {"C3", "Charlie again", "A record with the key \"C3\" is in the " + where + " already: nothing was appended",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.NewRecord("");
        view.SetValue(0, c.key);
        view.SetValue(1, c.name);
        EXPECT_EQ(view.Append(), c.message);
        EXPECT_EQ(view.AppendEnabled(), !c.message.empty()) << "the refused record stays to be changed";
        EXPECT_EQ(Grid().rows.size(), c.records);
    }
    EXPECT_EQ(plugin_->Run(symC39, "A1", 0).output, "Alpha");
    EXPECT_EQ(plugin_->Run(symC39, "C3", 0).output, "Charlie");
}

std::string KindName(const testing::TestParamInfo<Kind> &info)
{
    return info.param == Kind::csv ? "Csv" : "Sqlite";
}

INSTANTIATE_TEST_SUITE_P(Sources, DataViews, testing::Values(Kind::csv, Kind::sqlite), KindName);

// The record view's buttons on a CSV file, as the operator uses them: the
// view and the file say the same thing after every Append and Delete, and
// Delete removes the record it asks about and nothing else.
class RecordViewButtons : public DataViews {
protected:
    void SetUp() override
    {
        DataViews::SetUp();
        Open({{{"1111111111116", "Alpha", ""}}, {{"2222222222222", "Bravo", ""}}, {{"3333333333338", "Charlie", ""}}});
        window_ = std::make_unique<TRecordViewForm>(plugin_->RecordView());
        window_->confirm = [this](const std::string &q) {
            questions_.push_back(q + " [" + Shown() + "]");
            return true;
        };
        window_->showMessage = [this](const std::string &m) { messages_.push_back(m); };
        window_->show();
        file_ = lookup_test::ReadFile(Path("items.csv"));
        window_->CBUseIndex->setChecked(false);
        window_->SBTop->click();
        window_->SBNext->click();
        ASSERT_EQ(Shown(), "2222222222222,Bravo,");
    }

    // The values the window shows, as one CSV line.
    std::string Shown() const
    {
        std::string line;
        for (int r = 0; r < window_->VLERecord->rowCount(); ++r)
            line += (r ? "," : "") + FromQ(window_->VLERecord->item(r, 1)->text());
        return line;
    }

    void Type(const char *code, const char *name)
    {
        window_->SBNew->click();
        window_->VLERecord->item(0, 1)->setText(QString::fromLatin1(code));
        window_->VLERecord->item(1, 1)->setText(QString::fromLatin1(name));
    }

    std::string Lookup(const char *code) { return plugin_->Run(symC39, code, 0).output.value_or(""); }

    std::unique_ptr<TRecordViewForm> window_;
    std::vector<std::string> questions_, messages_;
    QByteArray file_;
};

TEST_P(RecordViewButtons, AnExistingKeyIsRefusedAndDeleteTakesOnlyTheRecordShown)
{
    // The fault as met: a new record with Charlie's key appended on Bravo,
    // then Delete.
    Type("3333333333338", "Charlie v2");
    window_->SBAppend->click();
    EXPECT_EQ(messages_, std::vector<std::string>{
                             "A record with the key \"3333333333338\" is in the file already: nothing was appended"});
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);
    EXPECT_EQ(Shown(), "3333333333338,Charlie v2,");
    EXPECT_TRUE(window_->SBAppend->isEnabled());
    EXPECT_FALSE(window_->SBDelete->isEnabled()) << "the typed record is in no file";
    EXPECT_EQ(plugin_->RecordView().Delete([](const std::string &) { return true; }),
              "No record of the file is shown: nothing was deleted");
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);

    // A live scan moves the lookup to another record: Delete still takes
    // the one shown, after asking about it.
    window_->SBTop->click();
    window_->SBNext->click();
    EXPECT_EQ(Lookup("1111111111116"), "Alpha");
    window_->SBDelete->click();
    EXPECT_EQ(questions_,
              std::vector<std::string>{"Are you sure you want to delete this record? [2222222222222,Bravo,]"});
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")),
              "code,name,note\r\n1111111111116,Alpha,\r\n3333333333338,Charlie,\r\n");
    EXPECT_EQ(Lookup("2222222222222"), "2222222222222:Not Found");
    EXPECT_EQ(Lookup("1111111111116"), "Alpha");
}

TEST_P(RecordViewButtons, DeleteRightAfterAnAppendTakesTheAppendedRecord)
{
    Type("4444444444444", "Delta");
    window_->SBAppend->click();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(Shown(), "4444444444444,Delta,");
    EXPECT_FALSE(window_->SBAppend->isEnabled());
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_ + "4444444444444,Delta,\r\n");
    EXPECT_EQ(Lookup("4444444444444"), "Delta");
    window_->SBDelete->click();
    EXPECT_EQ(questions_,
              std::vector<std::string>{"Are you sure you want to delete this record? [4444444444444,Delta,]"});
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);
    EXPECT_EQ(Lookup("4444444444444"), "4444444444444:Not Found");
    EXPECT_EQ(Lookup("2222222222222"), "Bravo");
    EXPECT_FALSE(window_->SBDelete->isEnabled());
}

// A full disk at Append or Delete: the box says why, the file is as it was,
// and the lookup and the view say what the file says.
TEST_P(RecordViewButtons, ASaveThatFailedChangesNeitherTheFileNorTheLookup)
{
    const qvtest::SaveFaultsEnd end;
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "items.csv");
        Type("4444444444444", "Delta");
        window_->SBAppend->click();
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("No space left on device"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("items.csv"), std::string::npos) << messages_[0];
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);
    EXPECT_EQ(Lookup("4444444444444"), "4444444444444:Not Found");
    // Still the new record, not saved: Append may be tried again.
    EXPECT_EQ(Shown(), "4444444444444,Delta,");
    EXPECT_TRUE(window_->SBAppend->isEnabled());
    EXPECT_FALSE(window_->SBDelete->isEnabled());

    window_->SBTop->click();
    window_->SBNext->click();
    {
        const qvtest::SaveFault full(qvsave::Step::Write, "items.csv");
        window_->SBDelete->click();
    }
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("No space left on device"), std::string::npos) << messages_[1];
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);
    EXPECT_EQ(Lookup("2222222222222"), "Bravo");
    EXPECT_EQ(Shown(), "2222222222222,Bravo,");
    EXPECT_TRUE(window_->SBDelete->isEnabled());
    // Room again: the same Delete takes Bravo.
    window_->SBDelete->click();
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")),
              "code,name,note\r\n1111111111116,Alpha,\r\n3333333333338,Charlie,\r\n");
}

// Another program writes the file while the view is open (the fault as met:
// Delta appended elsewhere, then New, "Echo", Append): Append and Delete
// change only their own line of the file as it is now, every other byte
// stays, and a record that is gone meanwhile is not deleted in its place.
TEST_P(RecordViewButtons, AppendAndDeleteChangeOnlyTheirOwnLineOfTheFileAsItIsNow)
{
    const auto another = [this](const QByteArray &bytes) {
        QFile f(Path("items.csv"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    // Its own line end, as another program may write it.
    another("4444444444444,Delta,\n");
    Type("5555555555557", "Echo");
    window_->SBAppend->click();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_ + "4444444444444,Delta,\n5555555555557,Echo,\r\n");
    EXPECT_EQ(Shown(), "5555555555557,Echo,");
    EXPECT_EQ(Lookup("4444444444444"), "Delta");
    EXPECT_EQ(Lookup("5555555555557"), "Echo");

    window_->SBTop->click();
    window_->SBNext->click();
    ASSERT_EQ(Shown(), "2222222222222,Bravo,");
    another("6666666666664,Foxtrot,\r\n");
    window_->SBDelete->click();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")),
              "code,name,note\r\n1111111111116,Alpha,\r\n3333333333338,Charlie,\r\n4444444444444,Delta,\n"
              "5555555555557,Echo,\r\n6666666666664,Foxtrot,\r\n");
    EXPECT_EQ(Lookup("6666666666664"), "Foxtrot");
    EXPECT_EQ(Lookup("2222222222222"), "2222222222222:Not Found");

    // Charlie shown, then removed by another program, which also puts a
    // record in its place: Delete takes neither.
    window_->SBTop->click();
    window_->SBNext->click();
    ASSERT_EQ(Shown(), "3333333333338,Charlie,");
    const QByteArray without = "code,name,note\r\n1111111111116,Alpha,\r\n7777777777772,Golf,\r\n";
    lookup_test::WriteFile(Path("items.csv"), without);
    window_->SBDelete->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"The record shown is no longer in the file: nothing was deleted"});
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), without);
    EXPECT_EQ(Lookup("7777777777772"), "Golf");
}

// Another program's write that falls between the view's read of the file
// and the moment its line is added: the line is added after what that
// program wrote, which is read and checked too (a key it wrote meanwhile
// is refused as any other); a file replaced meanwhile is read again whole
// and gets the line.
TEST_P(RecordViewButtons, AnotherProgramsWriteBetweenTheReadAndTheAppendIsKeptAndChecked)
{
    const qvtest::SaveFaultsEnd end;
    const std::string file = Path("items.csv").toStdString();
    struct Case {
        const char *what;
        QByteArray written;  // by the other program, once, just before the append
        bool replace;
        const char *typed;
        QByteArray after;  // the file afterwards, past what it held
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a line of its own",
         "4444444444444,Delta,\r\n",
         false,
         "5555555555557",
         "4444444444444,Delta,\r\n5555555555557,Echo,\r\n",
         {}},
        {"a line with the key typed",
         "5555555555557,Delta,\r\n",
         false,
         "5555555555557",
         "5555555555557,Delta,\r\n",
         {"A record with the key \"5555555555557\" is in the file already: nothing was appended"}},
        {"the file replaced",
         "4444444444444,Delta,\r\n",
         true,
         "5555555555557",
         "4444444444444,Delta,\r\n5555555555557,Echo,\r\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lookup_test::WriteFile(Path("items.csv"), file_);
        messages_.clear();
        bool written = false;
        qvsave::testing::SetFault([&](qvsave::Step step, const std::string &path) {
            if (step == qvsave::Step::Create && path == file && !written) {
                written = true;
                if (c.replace) {
                    const QString other = Path("other.csv");
                    lookup_test::WriteFile(other, file_ + c.written);
                    EXPECT_EQ(::rename(other.toLocal8Bit().constData(), file.c_str()), 0);
                } else {
                    QFile f(QString::fromStdString(file));
                    if (f.open(QIODevice::Append))
                        f.write(c.written);
                }
            }
            return 0;
        });
        Type(c.typed, "Echo");
        window_->SBAppend->click();
        qvsave::testing::SetFault(nullptr);
        EXPECT_TRUE(written);
        EXPECT_EQ(messages_, c.messages);
        EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_ + c.after);
        EXPECT_EQ(Lookup("5555555555557"), c.messages.empty() ? "Echo" : "Delta");
        EXPECT_EQ(window_->SBAppend->isEnabled(), !c.messages.empty());
    }
}

// A feeder that holds the table open for appending (a second process, one
// line every 2 ms) while the operator appends three records: every line of
// either stays in the file, whole. Replacing the file lost every line the
// feeder wrote after the first Append.
TEST_P(RecordViewButtons, AppendsKeepEveryLineOfAProgramThatHoldsTheTableOpen)
{
    const std::string file = Path("items.csv").toStdString();
    constexpr int kMost = 5000;
    std::vector<std::string> lines;
    for (int i = 0; i < kMost; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "F%06d,fed,\r\n", i);
        lines.push_back(line);
    }
    int stop[2], count[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(count), 0);
    const pid_t feeder = ::fork();
    ASSERT_GE(feeder, 0);
    if (feeder == 0) {
        // Only calls that are safe after a fork of a threaded process.
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        int written = 0;
        char any;
        while (fd >= 0 && written < kMost && ::read(stop[0], &any, 1) != 1) {
            const std::string &line = lines[static_cast<size_t>(written)];
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(2);
            ++written;
            const timespec pause{0, 2000000};
            ::nanosleep(&pause, nullptr);
        }
        if (::write(count[1], &written, sizeof written) != sizeof written)
            ::_exit(3);
        ::_exit(0);
    }
    const auto wait = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    wait(30);
    const char *typed[][2] = {{"4444444444444", "Delta"}, {"5555555555557", "Echo"}, {"6666666666664", "Foxtrot"}};
    for (const auto &record : typed) {
        Type(record[0], record[1]);
        window_->SBAppend->click();
        wait(30);
    }
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    int written = -1;
    ASSERT_EQ(::read(count[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    int status = 0;
    ASSERT_EQ(::waitpid(feeder, &status, 0), feeder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {stop[0], stop[1], count[0], count[1]})
        ::close(fd);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    ASSERT_LT(written, kMost) << "the feeder ran to its end before the appends were done";

    // The file: what it held, then the feeder's lines in their order with
    // the three records among them, each line whole.
    const QByteArray now = lookup_test::ReadFile(Path("items.csv"));
    ASSERT_TRUE(now.startsWith(file_));
    int fed = 0;
    std::vector<std::string> appended;
    for (const QByteArray &line : now.mid(file_.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        const std::string text = line.toStdString() + "\n";
        if (fed < written && text == lines[static_cast<size_t>(fed)])
            ++fed;
        else
            appended.push_back(text);
    }
    EXPECT_EQ(fed, written) << "feeder lines lost";
    EXPECT_EQ(appended, (std::vector<std::string>{"4444444444444,Delta,\r\n", "5555555555557,Echo,\r\n",
                                                  "6666666666664,Foxtrot,\r\n"}));
    EXPECT_GT(written, 20);
    // The lookup holds both.
    EXPECT_EQ(Lookup("5555555555557"), "Echo");
    EXPECT_EQ(Lookup("F000010"), "fed");
}

// Delete replaces the file: while another program holds it open for
// writing, what that program wrote afterwards would be lost, so Delete is
// refused with the reason; once the program has closed it, Delete goes on
// and keeps what it wrote.
TEST_P(RecordViewButtons, DeleteWaitsUntilNoProgramHoldsTheTableOpenForWriting)
{
    {
        QFile writer(Path("items.csv"));
        ASSERT_TRUE(writer.open(QIODevice::Append));
        window_->SBDelete->click();
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], "Another program holds \"" + Path("items.csv").toStdString()
                                    + "\" open for writing, and what it writes afterwards would be lost: nothing was "
                                      "deleted; try again once it has closed the file");
        EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")), file_);
        EXPECT_EQ(Shown(), "2222222222222,Bravo,");
        EXPECT_TRUE(window_->SBDelete->isEnabled());
        writer.write("4444444444444,Delta,\r\n");
    }
    // Open for reading only: no writer.
    QFile reader(Path("items.csv"));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    window_->SBDelete->click();
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(lookup_test::ReadFile(Path("items.csv")),
              "code,name,note\r\n1111111111116,Alpha,\r\n3333333333338,Charlie,\r\n4444444444444,Delta,\r\n");
    EXPECT_EQ(Lookup("2222222222222"), "2222222222222:Not Found");
    EXPECT_EQ(Lookup("4444444444444"), "Delta");
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordViewButtons, testing::Values(Kind::csv), KindName);

// SQLite itself refuses a record on a full database (its page limit
// reached): the record view's box gives the driver's two texts apart, what
// failed and then why.
class FullDatabase : public DataViews {};

TEST_P(FullDatabase, TheRefusalSaysWhatFailedAndWhy)
{
    Open({{{"A1", "Alpha", ""}}});
    TRecordView &view = plugin_->RecordView();
    view.useIndex = false;
    view.Navigate(TRecordView::first);
    bool limited = false;
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("qvlookup-")) && !name.startsWith(QLatin1String("qvlookup-tables"))) {
            QSqlQuery pragma(QSqlDatabase::database(name, false));
            limited = pragma.exec(QStringLiteral("PRAGMA max_page_count = 1")) || limited;
        }
    ASSERT_TRUE(limited);
    TRecordViewForm window(view);
    std::vector<std::string> messages;
    window.showMessage = [&messages](const std::string &m) { messages.push_back(m); };
    window.SBNew->click();
    window.VLERecord->item(0, 1)->setText(QStringLiteral("B2"));
    window.VLERecord->item(2, 1)->setText(QString(20000, u'n'));
    window.SBAppend->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Adding a record to \"items\" failed: Unable to fetch row: database or disk is full");
}

INSTANTIATE_TEST_SUITE_P(Sources, FullDatabase, testing::Values(Kind::sqlite), KindName);

// Another program holds the database locked (a write of its own under
// way): the record view's Append and a new load are refused with the
// database's own reason, not as a table that is not there; once it is done,
// both work again.
class LockedDatabase : public DataViews {};

TEST_P(LockedDatabase, TheDatabasesOwnReasonIsGiven)
{
    Open({{{"A1", "Alpha", ""}}});
    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string file = Path("items.db").toStdString();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        sqlite3 *db = nullptr;
        const bool held = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                          && sqlite3_exec(db, "begin exclusive; insert into items values ('B2', 'Bravo', '')", nullptr,
                                          nullptr, nullptr)
                                 == SQLITE_OK;
        char done = 0;
        const bool told = ::write(locked[1], held ? "1" : "0", 1) == 1;
        ::_exit(told && ::read(release[0], &done, 1) == 1 ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(::read(locked[0], &held, 1), 1);
    const auto finish = [&] {
        if (::write(release[1], "x", 1) != 1)
            ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        for (const int fd : {locked[0], locked[1], release[0], release[1]})
            ::close(fd);
    };
    if (held != '1') {
        finish();
        FAIL() << "the other program could not lock the database";
    }
    TRecordView &view = plugin_->RecordView();
    view.NewRecord("");
    view.SetValue(0, "C3");
    view.SetValue(1, "Charlie");
    std::string why;
    try {
        view.Append();
    } catch (const std::exception &e) {
        why = e.what();
    }
    EXPECT_NE(why.find("database is locked"), std::string::npos) << why;
    EXPECT_EQ(why.find("not found"), std::string::npos) << why;
    NewPlugin();
    Load();
    EXPECT_NE(plugin_->LoadError().find("database is locked"), std::string::npos) << plugin_->LoadError();
    finish();

    NewPlugin();
    Load();
    EXPECT_EQ(plugin_->LoadError(), "");
    TRecordView &again = plugin_->RecordView();
    again.NewRecord("");
    again.SetValue(0, "C3");
    again.SetValue(1, "Charlie");
    EXPECT_EQ(again.Append(), "");
    EXPECT_EQ(plugin_->Run(symC39, "C3", 0).output, "Charlie");
}

INSTANTIATE_TEST_SUITE_P(Sources, LockedDatabase, testing::Values(Kind::sqlite), KindName);

class ReferenceMode : public DataViews {};

// Every branch of the reference mode on an SQLite table: the reference
// "R1" holds "Widget" in name, "R2" has every search field empty.
TEST_P(ReferenceMode, EachAnswerOfTheOperatorLeadsWhereItSays)
{
    Open({{{"R1", "Widget", ""}}, {{"R2", "", ""}}});
    TIniFile(ini_).WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), true);
    struct Case {
        const char *name;
        std::vector<std::string> references, fields;
        bool insertNew, blankError;
        int display;
        const char *barcode;
        int result;
        const char *description, *output;
        const char *chooser = nullptr;  // the choose-field dialog's title, prompt and list
    };
    const Case cases[] = {
        {"matched",
         {"R1"},
         {},
         true,
         false,
         0,
         "Widget",
         1,
         "Matched: name",
         "Reference \"R1\" matched \"Widget\" in \"name\""},
        {"mismatch",
         {"R1"},
         {},
         true,
         false,
         0,
         "Gadget",
         -1,
         "Mismatch",
         "Reference \"R1\" found, but barcode \"Gadget\" does not match"},
        {"blank, chooser cancelled",
         {"R2"},
         {""},
         true,
         true,
         0,
         "B-1",
         -1,
         "Blank",
         "Reference \"R2\" found, but all fields are empty"},
        {"blank, no insert",
         {"R2"},
         {},
         false,
         false,
         0,
         "B-1",
         1,
         "Blank",
         "Reference \"R2\" found, but all fields are empty"},
        {"blank, field chosen",
         {"R2"},
         {"note"},
         true,
         false,
         0,
         "B-1",
         1,
         "Updated",
         "Reference \"R2\" updated: field \"note\" = \"B-1\"",
         "Update Reference|Choose field to update for reference \"R2\"|name,note"},
        {"new reference",
         {"R3"},
         {"name"},
         true,
         false,
         0,
         "Gizmo",
         1,
         "Added record",
         "New record added for reference \"R3\": field \"name\" = \"Gizmo\"",
         "New Reference|Choose field to set for new reference \"R3\"|name,note"},
        {"new reference, chooser cancelled", {"R4"}, {""}, true, false, 0, "Gizmo", 0, nullptr, nullptr},
        {"not found, no insert", {"R5"}, {}, false, false, 0, "Gizmo", -1, "Not Found", "Reference \"R5\" not found"},
        {"reference cancelled", {""}, {}, true, false, 0, "Widget", 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        NewPlugin();
        TIniFile ini(ini_);
        ini.WriteBool(QStringLiteral("Options"), QStringLiteral("InsertNew"), c.insertNew);
        ini.WriteBool(QStringLiteral("Options"), QStringLiteral("BlankError"), c.blankError);
        Load();
        // The search fields: name and note.
        plugin_->Settings().Ticked = {false, true, true};
        prompts_->references.assign(c.references.begin(), c.references.end());
        prompts_->fields.assign(c.fields.begin(), c.fields.end());
        const qmxkit::Answer a = plugin_->Run(symC128, c.barcode, c.display);
        EXPECT_EQ(a.result, c.result) << c.name;
        EXPECT_EQ(a.description.value_or("<host>"), c.description ? c.description : "<host>") << c.name;
        EXPECT_EQ(a.output.value_or("<host>"), c.output ? c.output : "<host>") << c.name;
        if (c.chooser) {
            EXPECT_EQ(prompts_->asked.back(), c.chooser) << c.name;
        }
    }
    // What the operator chose was written: R2's note and R3's record.
    NewPlugin();
    TIniFile(ini_).WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), false);
    Load();
    TIniFile(ini_).WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), true);
    plugin_->Settings().Ticked = {false, false, true};
    EXPECT_EQ(plugin_->Run(symC128, "R2", 0).output, "B-1");
    plugin_->Settings().Ticked = {false, true, false};
    EXPECT_EQ(plugin_->Run(symC128, "R3", 0).output, "Gizmo");
    EXPECT_EQ(plugin_->Run(symC128, "R4", 0).result, -1);
}

TEST_P(ReferenceMode, AShownResultUsesTheLastReferenceAndTheDialogsOfferTheirLists)
{
    Open({{{"R1", "Widget", ""}}});
    TIniFile(ini_).WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), true);
    Load();
    prompts_->references = {"R1"};
    EXPECT_EQ(plugin_->Run(symC128, "Widget", 0).result, 1);
    // Shown again: no question, the reference of the last scan.
    prompts_->asked.clear();
    EXPECT_EQ(plugin_->Run(symC128, "Widget", 1).description, "Matched: name");
    EXPECT_TRUE(prompts_->asked.empty());
    // A live scan asks every time.
    prompts_->references = {"ZZ"};
    plugin_->Settings().InsertNew = false;
    EXPECT_EQ(plugin_->Run(symC128, "Widget", 0).output, "Reference \"ZZ\" not found");
    EXPECT_EQ(plugin_->References().Items(), (std::vector<std::string>{"R1", "ZZ"}));
    prompts_->references = {"R1"};
    plugin_->Run(symC128, "Widget", 0);
    EXPECT_EQ(plugin_->References().Items(), (std::vector<std::string>{"R1", "ZZ"}));

    TReferenceForm reference;
    reference.SetReferences(plugin_->References().Items(), "");
    EXPECT_EQ(reference.windowTitle(), QStringLiteral("Enter Reference"));
    EXPECT_FALSE(reference.BBOK->isEnabled());
    reference.CBReference->setEditText(QStringLiteral("R7"));
    EXPECT_TRUE(reference.BBOK->isEnabled());
    EXPECT_EQ(reference.GetReference(), "R7");
    Shot(&reference, "lookup_reference.png");

    TChooseFieldForm choose;
    choose.SetUp("New Reference", "Choose field to set for new reference \"R7\"", {"name", "note"});
    EXPECT_EQ(choose.windowTitle(), QStringLiteral("New Reference"));
    EXPECT_FALSE(choose.BBOK->isEnabled());
    EXPECT_EQ(choose.GetChosenField(), "");
    choose.LBField->item(1)->setSelected(true);
    EXPECT_TRUE(choose.BBOK->isEnabled());
    EXPECT_EQ(choose.GetChosenField(), "note");
    Shot(&choose, "lookup_choose_field.png");
}

INSTANTIATE_TEST_SUITE_P(Sources, ReferenceMode, testing::Values(Kind::sqlite), KindName);

TEST(ReferenceModeCsv, FailsOnceTheReferenceIsFound)
{
    // The CSV lookup has no reference mode: the call fails as soon as the
    // reference is found (the entry answers 0 then).
    QTemporaryDir dir;
    lookup_test::WriteFile(dir.filePath(QStringLiteral("items.csv")), "code,name\r\nR1,Widget\r\n");
    TIniFile ini(dir.filePath(QStringLiteral("lookup.ini")));
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("LocalFileName"),
                    dir.filePath(QStringLiteral("items.csv")));
    ini.WriteBool(QStringLiteral("Fenwick"), QStringLiteral("FieldNamesInFirstRecord"), true);
    ini.WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), true);
    TLookupPlugin plugin;
    auto prompts = std::make_unique<lookup_test::ScriptedPrompter>();
    prompts->references = {"R1"};
    plugin.SetPrompts(std::move(prompts));
    plugin.LoadSettings(ini.FileName().toStdString());
    try {
        plugin.Run(symC128, "Widget", 0);
        ADD_FAILURE() << "reference mode ran on a CSV file";
    } catch (const ENotForCSV &e) {
        EXPECT_STREQ(e.what(), "'Prompt for Reference' is not implemented for CSV");
    }
}

TEST(ConnectionDialog, FieldsAndStringsConvertBothWaysAndTestTellsTheTruth)
{
    qv_test::EnsureApplication("lookup_window_tests");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("c.db"));
    lookup_test::MakeSQLite(db, {QStringLiteral("create table t (a text)")});
    const QString strings[] = {
        QStringLiteral("Provider=SQLite;Data Source=") + db,
        QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=5433;Database=stock;User ID=u;Password=p w"),
        QStringLiteral("Provider=MSDASQL;DSN=stock;User ID=u;Password=x"),
    };
    for (const QString &s : strings)
        EXPECT_EQ(ConnectionFromFields(FieldsFromConnection(s)), s) << s.toStdString();
    EXPECT_EQ(TestConnection(strings[0]), QString());
    const QString bad = TestConnection(QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;"
                                                      "User ID=u;Password=Pw-77"));
    EXPECT_FALSE(bad.isEmpty());
    EXPECT_FALSE(bad.contains(QStringLiteral("Pw-77"))) << bad.toStdString();

    TConnectionDialog dialog;
    dialog.SetConnection(strings[1]);
    EXPECT_EQ(dialog.CBDriver->currentText(), QStringLiteral("QPSQL"));
    EXPECT_EQ(dialog.Connection(), strings[1]);
    dialog.SetConnection(strings[0]);
    dialog.BTest->click();
    EXPECT_EQ(dialog.LResult->text(), QStringLiteral("Test connection succeeded."));
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty()) {
        dialog.SetConnection(strings[1]);
        dialog.show();
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("lookup_connection.png")));
    }
}

// The questions of the record view as the operator meets them: Enter alone
// on the delete question keeps the record (No is its default).
TEST(LookupQuestions, EnterOnTheDeleteQuestionKeepsTheRecord)
{
    qv_test::EnsureApplication("lookup_window_tests");
    TLookupPlugin plugin;
    TDialogPrompts prompts(plugin);
    QString defaultButton;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        defaultButton = box->defaultButton() ? box->defaultButton()->text().remove(u'&') : QString();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    EXPECT_FALSE(prompts.Confirm("Are you sure you want to delete this record?"));
    EXPECT_EQ(defaultButton, QStringLiteral("No"));
}

// The built plug-in on a GUI host's thread: its windows open through the
// gate, and a scan that arrives while the operator answers the reference
// dialog is not looked up.
QWidget *TopLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

TEST(LookupPlugInWindows, OpenThroughTheGateAndHoldOffNestedScans)
{
    qv_test::EnsureApplication("lookup_window_tests");
    const qmxtest::QmxLibrary lookup("lookup");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("items.db"));
    lookup_test::MakeSQLite(db, {QStringLiteral("create table items (code text, name text)"),
                                 QStringLiteral("insert into items values ('R1', 'Widget')")});
    const QString path = dir.filePath(QStringLiteral("lookup.ini"));
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("ConnectionStr"),
                    QStringLiteral("Provider=SQLite;Data Source=") + db);
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("LookupField"), QStringLiteral("code"));
    ini.WriteBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), true);
    ini.WriteBool(QStringLiteral("ProdFields"), QStringLiteral("name"), true);
    ASSERT_EQ(lookup.configure(pcaLoadSettings, path.toUtf8().constData()), 0);

    qmxtest::Call nested;
    bool asked = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = TopLevel("ReferenceForm");
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Enter Reference"));
        nested = lookup.classic(symC128, "Widget", "host desc", "host out");
        dialog->findChild<QComboBox *>(QStringLiteral("CBReference"))->setEditText(QStringLiteral("R1"));
        dialog->findChild<QPushButton *>(QStringLiteral("BBOK"))->click();
    });
    const qmxtest::Call call = lookup.classic(symC128, "Widget");
    EXPECT_TRUE(asked);
    EXPECT_EQ(nested.result, 0);
    EXPECT_EQ(nested.description, "host desc");
    EXPECT_EQ(nested.output, "host out");
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.description, "Matched: name");

    // A shown result opens the record view; "Configure" the settings window.
    EXPECT_EQ(lookup.classic(symC128, "Widget", "", "", 1).result, 1);
    QWidget *record = TopLevel("RecordViewForm");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isVisible());
    EXPECT_EQ(lookup.configure(pcaShowDialog, ""), 0);
    QWidget *settings = TopLevel("SettingsForm");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Lookup Settings"));
    settings->hide();
    record->hide();

    // The reset asks with OK and Cancel; Cancel keeps every setting.
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        buttons = box->standardButtons();
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(lookup.configure(pcaReset, path.toUtf8().constData()), 0);
    EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(TIniFile(path).ReadBool(QStringLiteral("Database"), QStringLiteral("PromptForRef"), false));
}

}  // namespace
