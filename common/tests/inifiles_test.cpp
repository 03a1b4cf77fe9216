#include "IniFiles.h"
#include "filesave.h"
#include "hostile_files.h"
#include "Win1252.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Write(const QByteArray &content)
    {
        const QString path = dir_.filePath(QStringLiteral("Verifier.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static QByteArray Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

const QByteArray kSample =
    "; written by hand\r\n"
    "[Application]\r\n"
    "PassGrade = 2,5\r\n"
    "Quoted=\"  two words  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "passgrade=9\r\n"
    "Euro=\x80 5\r\n"
    "Hex=$1F\r\n"
    "HexC=0x10\r\n"
    "Neg=-7\r\n"
    "Bad=12abc\r\n"
    ";Commented=1\r\n"
    "\r\n"
    "[General]\r\n"
    "Key=general\r\n"
    "[application]\r\n"
    "Later=second section\r\n";

} // namespace

TEST_F(IniFileTest, ReadsByTheProfileRules)
{
    const TIniFile ini(Write(kSample));
    // Names compare without case; the first match wins, also between
    // sections of the same name.
    EXPECT_EQ(ini.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("passgrade"), QString()), QStringLiteral("2,5"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("application"), QStringLiteral("Later"), QStringLiteral("none")),
              QStringLiteral("none"));
    // One pair of outer quotes goes, blanks inside stay.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("Quoted"), QString()), QStringLiteral("  two words  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("Single"), QString()), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("Half"), QString()), QStringLiteral("\"open"));
    // Values are Windows-1252 text.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("Euro"), QString()),
              QString(QChar(0x20AC)) + QStringLiteral(" 5"));
    EXPECT_EQ(ini.ReadRaw(QStringLiteral("Application"), QStringLiteral("Euro"), QByteArray()), QByteArray("\x80 5"));
    // [General] is a section like any other.
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Key"), QString()), QStringLiteral("general"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Application"), QStringLiteral("Commented")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Missing"), QStringLiteral("Key"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

// What a settings file name may point at that cannot be read whole (a
// device, a FIFO, a folder, a file far too long) reads as an empty file at
// once, with the reason; and such a file is never rewritten, since the
// rewrite would lose what it holds.
TEST_F(IniFileTest, FilesNotReadWholeReadAsEmptyWithTheReasonAndStayAsTheyAre)
{
    for (const qvtest::HostileFile &file : qvtest::HostileFiles(QFile::encodeName(dir_.path()).toStdString())) {
        SCOPED_TRACE(file.what);
        const QString path = QFile::decodeName(file.path.c_str());
        const QFileInfo before(path);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Section"), QStringLiteral("Key"), QStringLiteral("dflt")),
                  QStringLiteral("dflt"));
        EXPECT_TRUE(ini.ReadError().contains(QString::fromStdString(file.reason))) << ini.ReadError().toStdString();
        EXPECT_TRUE(ini.ReadError().contains(path)) << ini.ReadError().toStdString();
        EXPECT_FALSE(ini.WriteString(QStringLiteral("Section"), QStringLiteral("Key"), QStringLiteral("x")));
        EXPECT_EQ(ini.LastError(), ini.ReadError());
        const QFileInfo after(path);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isFile(), before.isFile());
    }
    const TIniFile missing(dir_.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.ReadError(), QString());
}

// A file an editor saved as Unicode (UTF-8 or UTF-16 with a byte-order
// mark, as Qt's own encoder writes it) reads as the text it holds, its first
// section too; a write keeps every other line and the file's encoding, so
// that the editor opens it again, also after the editor changed the
// encoding under the reader. One with letters that Windows-1252 lacks is
// not read: the reason names them, and the file is never rewritten.
TEST_F(IniFileTest, UnicodeFilesReadAsTheyAreAndStaySo)
{
    const QString text = QStringLiteral("; Einstellungen f\u00fcr Linie 4\r\n[Application]\r\nScanUpTo=3\r\n"
                                        "PrintHeader=Qualit\u00e4tsbericht \u20ac\r\n[Email]\r\n"
                                        "SMTPServer=mail.plant.example\r\n");
    const QString written = QStringLiteral("; Einstellungen f\u00fcr Linie 4\r\n[Application]\r\nScanUpTo=3\r\n"
                                           "PrintHeader=Qualit\u00e4tsbericht \u20ac\r\nPassGrade=1.45\r\n[Email]\r\n"
                                           "SMTPServer=mail.plant.example\r\nFromAddress=j\u00f6rg@plant.example\r\n");
    const struct {
        const char *name;
        QStringConverter::Encoding encoding;
        QByteArray mark;
    } forms[] = {
        {"UTF-8", QStringConverter::Utf8, "\xEF\xBB\xBF"},
        {"UTF-16", QStringConverter::Utf16LE, "\xFF\xFE"},
        {"UTF-16 big-endian", QStringConverter::Utf16BE, "\xFE\xFF"},
    };
    const auto encoded = [](QStringConverter::Encoding encoding, const QString &content) {
        QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encode(content));
    };
    const auto decoded = [](QStringConverter::Encoding encoding, const QByteArray &bytes) {
        QStringDecoder decode(encoding);
        const QString content = decode(bytes);
        EXPECT_FALSE(decode.hasError());
        return content;
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        const QString path = Write(encoded(form.encoding, text));
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("ScanUpTo"), QString()),
                  QStringLiteral("3"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("PrintHeader"), QString()),
                  QStringLiteral("Qualit\u00e4tsbericht \u20ac"));
        EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("Application"), QStringLiteral("Email")}));
        EXPECT_EQ(ini.ReadError(), QString());
        EXPECT_TRUE(
            ini.WriteString(QStringLiteral("Application"), QStringLiteral("PassGrade"), QStringLiteral("1.45")));
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Email"), QStringLiteral("FromAddress"),
                                    QStringLiteral("j\u00f6rg@plant.example")));
        QByteArray bytes = Read(path);
        EXPECT_TRUE(bytes.startsWith(form.mark));
        EXPECT_EQ(decoded(form.encoding, bytes), written);

        // The editor saves it as Windows-1252, then as Unicode again: each
        // write follows the file as it is.
        Write(StringToWin1252(text));
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Email"), QStringLiteral("Port"), QStringLiteral("587")));
        EXPECT_EQ(Read(path), StringToWin1252(text + QStringLiteral("Port=587\r\n")));
        Write(encoded(form.encoding, text));
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Email"), QStringLiteral("Port"), QStringLiteral("465")));
        bytes = Read(path);
        EXPECT_TRUE(bytes.startsWith(form.mark));
        EXPECT_EQ(decoded(form.encoding, bytes), text + QStringLiteral("Port=465\r\n"));
    }

    const QByteArray lacking =
        encoded(QStringConverter::Utf16LE, QStringLiteral("[Application]\r\nPrintHeader=\u0141\u00f3d\u017a\r\n"));
    const QString path = Write(lacking);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("PrintHeader"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    EXPECT_EQ(ini.ReadError(), QStringLiteral("Settings file \"%1\" not read: it is UTF-16 text, and line 2 holds "
                                              "letters that Windows-1252 lacks (\u0141, \u017a)")
                                   .arg(path));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("Application"), QStringLiteral("ScanUpTo"), QStringLiteral("3")));
    EXPECT_EQ(ini.LastError(), ini.ReadError());
    EXPECT_EQ(Read(path), lacking);
}

// CR, LF and CR LF each end a line, as the file's writer used them.
TEST_F(IniFileTest, EveryLineEndEndsALine)
{
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        SCOPED_TRACE(end.toHex().toStdString());
        const TIniFile ini(Write("; comment" + end + "[Application]" + end + "PassGrade=2,5" + end + end + "[General]"
                                 + end + "Key=general" + end + "Last=1"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Application"), QStringLiteral("PassGrade"), QString()),
                  QStringLiteral("2,5"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("Key"), QString()),
                  QStringLiteral("general"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("Last"), 0), 1);
        EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Application"), QStringLiteral("General")}));
    }
}

TEST_F(IniFileTest, ReadsNumbersAndFlags)
{
    const TIniFile ini(Write(kSample));
    const QString app = QStringLiteral("Application");
    EXPECT_EQ(ini.ReadInteger(app, QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(app, QStringLiteral("HexC"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(app, QStringLiteral("Neg"), 0), -7);
    EXPECT_EQ(ini.ReadInteger(app, QStringLiteral("Bad"), 42), 42);
    EXPECT_EQ(ini.ReadInteger(app, QStringLiteral("Missing"), 42), 42);
    EXPECT_TRUE(ini.ReadBool(app, QStringLiteral("Neg"), false));
    EXPECT_FALSE(ini.ReadBool(app, QStringLiteral("Bad"), false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(app, QStringLiteral("PassGrade"), 1.45, u','), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(app, QStringLiteral("PassGrade"), 1.45), 1.45);
}

TEST_F(IniFileTest, RewritesInPlaceAndKeepsTheRestOfTheFile)
{
    const QString path = Write(kSample);
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("application"), QStringLiteral("PASSGRADE"), QStringLiteral("3.0")));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("NewKey"), 5));
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("Preferences"), QStringLiteral("Beep"), true));
    QByteArray expected = kSample;
    expected.replace("PassGrade = 2,5", "PassGrade=3.0");
    expected.replace(";Commented=1\r\n", ";Commented=1\r\nNewKey=5\r\n");
    expected += "\r\n[Preferences]\r\nBeep=1\r\n";
    EXPECT_EQ(Read(path), expected);

    EXPECT_EQ(ini.ReadSection(QStringLiteral("Application")).join(u','),
              QStringLiteral("PassGrade,Quoted,Single,Half,passgrade,Euro,Hex,HexC,Neg,Bad,NewKey"));
    EXPECT_EQ(ini.ReadSections().join(u','), QStringLiteral("Application,General,Preferences"));
}

TEST_F(IniFileTest, DeletesKeysAndSections)
{
    const QString path = Write(kSample);
    TIniFile ini(path);
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("Application"), QStringLiteral("Quoted")));
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("general")));
    QByteArray expected = kSample;
    expected.replace("Quoted=\"  two words  \"\r\n", "");
    expected.replace("[General]\r\nKey=general\r\n", "");
    EXPECT_EQ(Read(path), expected);
    EXPECT_TRUE(ini.DeleteKey(QStringLiteral("Nowhere"), QStringLiteral("x")));
}

TEST_F(IniFileTest, SeesWhatAnotherWriterChanged)
{
    const QString path = Write("[A]\nx=1\n");
    const TIniFile reader(path);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 1);
    TIniFile writer(path);
    ASSERT_TRUE(writer.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2));
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 2);
}

TEST_F(IniFileTest, CreatesAMissingFileAndItsFolder)
{
    const QString path = dir_.filePath(QStringLiteral("sub/dir/new.ini"));
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("S")));
    ASSERT_TRUE(ini.WriteFloat(QStringLiteral("S"), QStringLiteral("F"), 2.5, u','));
    EXPECT_EQ(Read(path), QByteArray("[S]\r\nF=2,5\r\n"));
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile)
{
    const QString path = Write("[A]\r\nx=1\r\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("two\nlines")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("a=b"), QStringLiteral("1")));
    // A name with a line break would write an entry of another name.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("y\nx"), QStringLiteral("2")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A\r\n[B"), QStringLiteral("x"), QStringLiteral("2")));
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=1\r\n"));
}

// Found by the fuzz target: names were found with Qt's trimming (every
// white space) but read with the file's (blanks and tabs), so a listed key
// ending in another control character or a no-break space did not exist,
// or read as another key.
TEST_F(IniFileTest, NamesAreFoundAsTheyAreListed)
{
    const QString path = Write("[S\v]\r\nk=s\r\n[S]\r\nKey\f=1\r\nKey=2\r\n\xA0Key=3\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("S\v"), QStringLiteral("S")}));
    const QStringList keys = ini.ReadSection(QStringLiteral("S"));
    ASSERT_EQ(keys, (QStringList{QStringLiteral("Key\f"), QStringLiteral("Key"), QStringLiteral("\u00A0Key")}));
    const char *const values[] = {"1", "2", "3"};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("S"), keys[i])) << i;
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), keys[i], QString()), QLatin1String(values[i])) << i;
    }
    EXPECT_EQ(ini.ReadString(QStringLiteral("S\v"), QStringLiteral("k"), QString()), QStringLiteral("s"));
    EXPECT_EQ(ini.ReadString(QStringLiteral(" S\t"), QStringLiteral("\tKey "), QString()), QStringLiteral("2"));
}

TEST_F(IniFileTest, ReportsAFileItCannotWrite)
{
    // A file where its folder should be: no one can write there.
    const QString blocker = Write("[A]\r\nx=1\r\n");
    TIniFile ini(blocker + QStringLiteral("/inner.ini"));
    EXPECT_FALSE(ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2));
    EXPECT_TRUE(ini.LastError().startsWith(QStringLiteral("Unable to write to"))) << ini.LastError().toStdString();
    EXPECT_EQ(Read(blocker), QByteArray("[A]\r\nx=1\r\n"));
}

// A full disk under the save: the write is refused with the system's
// reason and the file keeps every byte it had.
TEST_F(IniFileTest, AFailedSaveKeepsTheOldFile)
{
    const QString path = Write("[A]\r\nx=1\r\n");
    TIniFile ini(path);
    qvsave::testing::SetFault([](qvsave::Step step, const std::string &) { return step == qvsave::Step::Write ? ENOSPC : 0; });
    const bool written = ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2);
    qvsave::testing::SetFault(nullptr);
    EXPECT_FALSE(written);
    EXPECT_TRUE(ini.LastError().endsWith(QStringLiteral("No space left on device"))) << ini.LastError().toStdString();
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=1\r\n"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 1) << "reads see the file as it is";
}

// A burst of writes between BeginUpdate and EndUpdate: reads see them at
// once, the file gets them in one rewrite at the end, and a failed rewrite
// is reported there.
TEST_F(IniFileTest, WritesOfAnUpdateReachTheFileAtItsEnd)
{
    const QString path = Write("[A]\r\nx=1\r\n");
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("new")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("x"), 0), 2);
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=1\r\n"));
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=1\r\n")) << "the outer update still runs";
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=2\r\n\r\n[B]\r\ny=new\r\n"));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 3));
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nx=3\r\n\r\n[B]\r\ny=new\r\n")) << "after the update, writes go at once";

    TIniFile blocked(path + QStringLiteral("/inner.ini"));
    blocked.BeginUpdate();
    EXPECT_TRUE(blocked.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 2));
    EXPECT_FALSE(blocked.EndUpdate());
    EXPECT_TRUE(blocked.LastError().startsWith(QStringLiteral("Unable to write to")));
}

namespace {

// A settings file as a list of sections, each with its keys in order.
struct ModelSection {
    QString name;
    std::vector<std::pair<QString, QString>> keys;
};

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value a reader must find by the profile rules, taken from the model
// with Qt's own comparison without case.
std::optional<QString> Expected(const std::vector<ModelSection> &model, const QString &section, const QString &key)
{
    for (const ModelSection &s : model) {
        if (!SameName(s.name, section))
            continue;
        for (const auto &[k, v] : s.keys)
            if (SameName(k, key))
                return v;
        return std::nullopt;  // the first section of the name only
    }
    return std::nullopt;
}

} // namespace

// Names are found whatever their case, as Qt compares them without case:
// letters of Windows-1252 beyond ASCII, letters that fold to another one
// (Kelvin and Angstrom signs, long s, capital sharp s, micro sign), and
// upper-case forms that grow ("ß" to "SS"), asked of sections and keys,
// among sections of the same name.
TEST_F(IniFileTest, NamesAreFoundWithoutCaseAsQtComparesThem)
{
    const std::vector<ModelSection> model = {
        {QStringLiteral("Straße"), {{QStringLiteral("Maß"), QStringLiteral("1")}, {QStringLiteral("MASS"), QStringLiteral("2")},
                                    {QStringLiteral("maß"), QStringLiteral("3")}}},
        {QStringLiteral("Œuvre"), {{QStringLiteral("Šum"), QStringLiteral("4")}, {QStringLiteral("Ÿes"), QStringLiteral("5")},
                                   {QStringLiteral("µm"), QStringLiteral("6")}, {QStringLiteral("Žal"), QStringLiteral("7")}}},
        {QStringLiteral("kelvin"), {{QStringLiteral("Kelvin"), QStringLiteral("8")}, {QStringLiteral("sharp"), QStringLiteral("9")}}},
        {QStringLiteral("STRASSE"), {{QStringLiteral("Maß"), QStringLiteral("10")}}},
        {QStringLiteral("straße"), {{QStringLiteral("Later"), QStringLiteral("11")}}},
        {QStringLiteral("Åre"), {{QStringLiteral("Å"), QStringLiteral("12")}, {QStringLiteral("ÀÉÎ"), QStringLiteral("13")}}},
    };
    QByteArray text;
    for (const ModelSection &s : model) {
        text += '[' + StringToWin1252(s.name) + "]\r\n";
        for (const auto &[k, v] : s.keys)
            text += StringToWin1252(k) + '=' + StringToWin1252(v) + "\r\n";
    }
    const TIniFile ini(Write(text));

    QStringList sections, keys;
    for (const ModelSection &s : model) {
        sections << s.name;
        for (const auto &entry : s.keys)
            keys << entry.first;
    }
    sections << QStringLiteral("\u212Aelvin") << QStringLiteral("Stra\u1E9Ee") << QStringLiteral("\u212Bre")
             << QStringLiteral("Nowhere");
    keys << QStringLiteral("\u03BCm") << QStringLiteral("\u017Fharp") << QStringLiteral("\u212A") << QStringLiteral("\u212B")
         << QStringLiteral("M\u1E9E") << QStringLiteral("nothing");
    const auto variants = [](const QString &name) {
        return QStringList{name, name.toUpper(), name.toLower(), name.toCaseFolded()};
    };
    int found = 0;
    for (const QString &section : sections) {
        for (const QString &s : variants(section)) {
            EXPECT_EQ(ini.SectionExists(s),
                      std::any_of(model.begin(), model.end(), [&](const ModelSection &m) { return SameName(m.name, s); }))
                << s.toStdString();
            for (const QString &key : keys) {
                for (const QString &k : variants(key)) {
                    const std::optional<QString> expected = Expected(model, s, k);
                    found += expected.has_value();
                    EXPECT_EQ(ini.ValueExists(s, k), expected.has_value()) << s.toStdString() << " " << k.toStdString();
                    EXPECT_EQ(ini.ReadString(s, k, QStringLiteral("-")), expected.value_or(QStringLiteral("-")))
                        << s.toStdString() << " " << k.toStdString();
                }
            }
        }
    }
    EXPECT_GT(found, 100) << "the table finds names";
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{QStringLiteral("Straße"), QStringLiteral("Œuvre"), QStringLiteral("kelvin"),
                           QStringLiteral("STRASSE"), QStringLiteral("Åre")}));
}

// Writes that add, move and remove lines, at once and within an update:
// every read after each finds what the file then holds, the keys of a
// later section of the same name stay hidden, and the file's bytes are the
// rewrite's.
TEST_F(IniFileTest, ReadsFollowEveryWriteAndDelete)
{
    const QString path = Write("[A]\r\nx=1\r\n[B]\r\ny=2\r\n\r\n[a]\r\nz=3\r\n");
    TIniFile ini(path);
    const auto read = [&ini](const char *section, const char *key) {
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("-"));
    };
    ASSERT_EQ(read("b", "Y"), QStringLiteral("2"));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("4")));
    EXPECT_EQ(read("A", "w"), QStringLiteral("4"));
    EXPECT_EQ(read("B", "y"), QStringLiteral("2"));
    EXPECT_EQ(read("A", "z"), QStringLiteral("-"));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("a"), QStringLiteral("X")));
    EXPECT_EQ(read("A", "x"), QStringLiteral("-"));
    EXPECT_EQ(read("A", "w"), QStringLiteral("4"));
    EXPECT_EQ(read("B", "y"), QStringLiteral("2"));
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("B")));
    EXPECT_EQ(read("B", "y"), QStringLiteral("-"));
    EXPECT_EQ(read("A", "w"), QStringLiteral("4"));
    EXPECT_EQ(read("a", "z"), QStringLiteral("-"));
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nw=4\r\n[a]\r\nz=3\r\n"));

    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteString(QStringLiteral("C"), QStringLiteral("k"), QStringLiteral("5")));
    EXPECT_EQ(read("c", "K"), QStringLiteral("5"));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("C"), QStringLiteral("m"), QStringLiteral("6")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("7")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("D"), QStringLiteral("n"), QStringLiteral("8")));
    EXPECT_EQ(read("C", "k"), QStringLiteral("5"));
    EXPECT_EQ(read("C", "m"), QStringLiteral("6"));
    EXPECT_EQ(read("A", "v"), QStringLiteral("7"));
    EXPECT_EQ(read("D", "n"), QStringLiteral("8"));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("C"), QStringLiteral("k")));
    EXPECT_EQ(read("C", "k"), QStringLiteral("-"));
    EXPECT_EQ(read("C", "m"), QStringLiteral("6"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_EQ(Read(path), QByteArray("[A]\r\nw=4\r\nv=7\r\n[a]\r\nz=3\r\n\r\n[C]\r\nm=6\r\n\r\n[D]\r\nn=8\r\n"));
    EXPECT_EQ(read("D", "n"), QStringLiteral("8"));
}
