// Reader calibration: the check of a reader record, the sample values as
// the settings keep them, and whole calibrations through the simulated
// reader whose effect the next scans of a libzint symbol show.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSysInfo>
#include <QThread>

#include <cmath>
#include <cstdio>

#include <pwd.h>
#include <unistd.h>

#include "DateTexts.h"
#include "IniFiles.h"
#include "ScanUtils.h"
#include "Tessera.h"
#include "as_user.h"
#include "calibrate.h"
#include "calibraterules.h"
#include "clipped_texts.h"
#include "scanroad_fixture.h"
#include "setuppassword.h"
#include "setuprules.h"
#include "summary.h"

namespace {

struct SetupAnswers : TSetupPrompter {
    QStringList typed;  // what the operator types, one per question; then Cancel
    QStringList prompts, messages;
    bool AskPassword(const QString &, const QString &prompt, QString &text) override
    {
        prompts << prompt;
        if (typed.isEmpty())
            return false;
        text = typed.takeFirst();
        return true;
    }
    void Message(const QString &text) override { messages << text; }
    TAnswer YesNoCancel(const QString &) override { return Cancel; }
    bool OkNo(const QString &) override { return false; }
};

reader_record Record(uint16_t calmin, uint16_t calmax, uint16_t admin, uint16_t admax, qint64 lastcal)
{
    reader_record r = qv::reader_sim::default_record();
    r.SerialNumber = 0xAB;
    r.calmin = calmin;
    r.calmax = calmax;
    r.admin = admin;
    r.admax = admax;
    r.lastcal = static_cast<int32_t>(lastcal);
    return r;
}

const QString kBad =
    QStringLiteral("Reader 00AB could not be correctly calibrated (min=$%1,max=$%2).\n"
                   " - The hardware may be faulty.\n"
                   " - The reflectance values entered may not be correct for the calibration sample used.");

}  // namespace

TEST(CalibrationCheck, EachMessageWithUnsignedCompares)
{
    TVerifierSettings settings;
    settings.CalibExpiresAfter = 1;
    settings.CalibExpiresUnits = ceuDays;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 today = now.toSecsSinceEpoch(), longAgo = now.addDays(-30).toSecsSinceEpoch();
    struct Case {
        reader_record record;
        QString message;  // empty: good; "expired": starts with the expiry text
    } cases[] = {
        {Record(0, 0xFFFF, 0, 0xFFFF, today), QStringLiteral("Reader 00AB has not been calibrated")},
        // admin = calmin alone is a bad calibration, not a missing one.
        {Record(0x100, 0xF000, 0x100, 0xFFFF, today), kBad.arg(QStringLiteral("0100"), QStringLiteral("F000"))},
        // Above 0x7FFF: a signed compare would take admin for the smaller.
        {Record(0x1000, 0xF000, 0x9000, 0xFFFF, today), kBad.arg(QStringLiteral("1000"), QStringLiteral("F000"))},
        {Record(0x1000, 0xFFFF, 0, 0xFFFF, today), kBad.arg(QStringLiteral("1000"), QStringLiteral("FFFF"))
                                                       + QStringLiteral("\n - Ambient light level may be too high.")},
        {Record(0x1000, 0x9000, 0, 0xFFFF, today), {}},
        {Record(0x1000, 0x9000, 0, 0xFFFF, longAgo), QStringLiteral("expired")},
    };
    for (const Case &c : cases) {
        const QString message = CalibrationProblem(c.record, settings, now);
        // "%04x" pads with blanks, as this message always has.
        if (c.message == u"expired")
            EXPECT_TRUE(message.startsWith(QStringLiteral("Reader   AB calibration expired. Last calibrated on ")))
                << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
    }
}

TEST(CalibrationSamples, StoredValuesReadWithTheirSeparator)
{
    const QLocale c(QLocale::C);
    struct Case {
        const char *stored, *separator;
        int position;
        const char *text;  // empty: the edit keeps its text
    } cases[] = {
        {"2,5", ",", 2, "2.5"},  // halves round to even
        {"3,5", ",", 4, "3.5"},      {"88.0", "", 88, "88"},
        {"12.25", ".", 12, "12.25"}, {"2,5", ".", 3, ""},  // written with another separator: not a number
        {"abc", "", 3, ""},          {"", "", 3, ""},
    };
    for (const Case &k : cases) {
        const TSampleValue v = LoadSampleValue(QString::fromLatin1(k.stored), QString::fromLatin1(k.separator), c, 3);
        EXPECT_EQ(v.Position, k.position) << k.stored;
        EXPECT_EQ(v.Text, QString::fromLatin1(k.text)) << k.stored;
    }
    QString rewritten;
    EXPECT_EQ(SampleReflectance(QStringLiteral("7.5"), 40, c, rewritten), 7.5);
    EXPECT_EQ(rewritten, u"7.5");
    EXPECT_EQ(SampleReflectance(QStringLiteral("seven"), 40, c, rewritten), 40);
    EXPECT_EQ(rewritten, u"40");
}

TEST(CalibrationSamples, RangeCheck)
{
    const struct {
        double min, max;
        bool ok;
    } cases[] = {{0, 100, true}, {3, 88, true}, {50, 50, false}, {60, 50, false}, {-1, 50, false}, {5, 100.5, false}};
    for (const auto &c : cases)
        EXPECT_EQ(SampleRangeProblem(c.min, c.max).isEmpty(), c.ok) << c.min << " " << c.max;
}

class CalibrationPassword : public SettingsFolders {};

TEST_F(CalibrationPassword, ShowReadsTheSettingsAndAChangeAsksOnce)
{
    TVerifierSettings settings;
    settings.CommonIniPath = Path("shared/common.ini");
    settings.SetupPassword = TSetupPassword::FromPlain(QStringLiteral("secret"));
    TIniFile ini(settings.CommonIniPath);
    ini.WriteString(QStringLiteral("Calibration"), QStringLiteral("SampleRMin"), QStringLiteral("2,5"));
    ini.WriteString(QStringLiteral("Calibration"), QStringLiteral("SampleRMax"), QStringLiteral("eighty"));
    ini.WriteString(QStringLiteral("Setup"), QStringLiteral("DecimalSeparator"), QStringLiteral(","));
    SetupAnswers answers;
    TCalibration calibration(settings, answers);
    calibration.Locale = QLocale(QLocale::C);
    calibration.Show();
    EXPECT_EQ(calibration.Min.Position, 2);
    EXPECT_EQ(calibration.Min.Text, u"2.5");
    EXPECT_EQ(calibration.Max.Position, 88);
    EXPECT_TRUE(answers.prompts.isEmpty()) << "loading the values asks nothing";

    calibration.EditEntered(QStringLiteral("2.5"));
    EXPECT_EQ(calibration.EditLeft(QStringLiteral("2.5")), u"2.5") << "unchanged: no question";
    answers.typed = {QStringLiteral("wrong")};  // then Cancel
    EXPECT_EQ(calibration.EditLeft(QStringLiteral("4")), u"2.5");
    answers.typed = {QStringLiteral("secret")};
    EXPECT_EQ(calibration.EditLeft(QStringLiteral("4")), u"4");
    const qsizetype asked = answers.prompts.size();
    EXPECT_TRUE(calibration.MayChangeSamples());
    calibration.EditEntered(QStringLiteral("4"));
    EXPECT_EQ(calibration.EditLeft(QStringLiteral("5")), u"5");
    EXPECT_EQ(answers.prompts.size(), asked) << "the password was given once this showing";
    EXPECT_EQ(answers.prompts.first(), u"Please enter Setup password to alter calibration sample values");
}

// Whole calibrations: the reader is calibrated, the calibration window takes
// its scans raw, and OK gives the reader the calibration that maps the
// symbol's bars and spaces onto the reflectances typed in.
class CalibrationRun : public ScanRoadFixture {
protected:
    void SetUp() override
    {
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        QDir().mkpath(Path("data"));
        Settings().CalibFile = Path("data/calib.log");
        Settings().CommonIniPath = Path("shared/common.ini");
        Program().CalibrateForm->SetPrompter(&answers);
        Program().CommandForm->Calibrate();
        ASSERT_TRUE(Program().CalibrateForm->isVisible());
    }
    static TVerifierSettings &Settings() { return Program().Settings(); }
    static reader_record ReaderNow()
    {
        reader_record r{};
        EXPECT_EQ(reader_info(&r), 0);
        return r;
    }
    // The reflectances in percent of the store's bars and spaces.
    static std::pair<double, double> Reflectances()
    {
        const polyscan *store = tessera_data();
        const decode_params &d = *store->views[0].decodability;
        const double span = double(store->reader->admax) - store->reader->admin;
        return {(d.rmin - store->reader->admin) * 100 / span, (d.rmax - store->reader->admin) * 100 / span};
    }
    void ScanCode(int times)
    {
        for (int i = 0; i < times; ++i)
            Scan("5012345678900");
    }
    SetupAnswers answers;
};

TEST_F(CalibrationRun, OkCalibratesTheReaderForTheNextScans)
{
    ScanCode(1);
    const auto [rawDark, rawLight] = Reflectances();
    ScanCode(9);
    EXPECT_TRUE(Program().CalibrateForm->OKBtn->isEnabled());
    Program().CalibrateForm->EMin->setText(QStringLiteral("10"));
    // Letters: the up-down's position counts, and the edit shows it.
    Program().CalibrateForm->UDMax->setValue(80);
    Program().CalibrateForm->EMax->setText(QStringLiteral("eighty"));
    // Started without USER or LOGNAME, as a service or a container may be.
    const QByteArray user = qgetenv("USER"), logname = qgetenv("LOGNAME");
    qunsetenv("USER");
    qunsetenv("LOGNAME");
    Program().CalibrateForm->OKBtnClick();
    qputenv("USER", user);
    qputenv("LOGNAME", logname);

    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'|').toStdString();
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Program().CalibrateForm->EMax->text(), u"80");
    const reader_record calibrated = ReaderNow();
    EXPECT_TRUE(CalibrationProblem(calibrated, Settings(), QDateTime::currentDateTime()).isEmpty());
    const QByteArray log = SettingsFolders::ReadFile(Settings().CalibFile);
    EXPECT_EQ(log.count('\n'), 1);
    EXPECT_TRUE(log.contains("\"5012345678900\" (X dim=")) << log.toStdString();
    // The line ends with the operator's account and the computer.
    const passwd *account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(log.endsWith(") " + QByteArray(account->pw_name) + '\\' + QSysInfo::machineHostName().toUtf8() + '\n'))
        << log.toStdString();
    TIniFile ini(Settings().CommonIniPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Calibration"), QStringLiteral("SampleRMin"), {}), u"10");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Calibration"), QStringLiteral("SampleRMax"), {}), u"80");
    // The separator the two values were written with, for the next showing.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Setup"), QStringLiteral("DecimalSeparator"), {}),
              QLocale().decimalPoint().left(1));

    // The same symbol now reads with the reflectances typed in.
    ScanCode(1);
    ASSERT_EQ(Count(), 1);
    const auto [dark, light] = Reflectances();
    EXPECT_NEAR(dark, 10, 1) << "raw " << rawDark;
    EXPECT_NEAR(light, 80, 1) << "raw " << rawLight;
    EXPECT_EQ(CountedTextToString(*tessera_data()->views[0].text), u"5012345678900");
}

// Each refusal leaves the reader, the calibration log and the scans as they
// were, and the window open for another try.
TEST_F(CalibrationRun, RefusalsLeaveReaderAndLogAlone)
{
    const struct {
        const char *what, *min, *max;
        bool passwordRequired;
        const char *code;
        const char *message;  // empty: no message (the password was refused)
    } cases[] = {
        {"minimum above maximum", "90", "80", false, "5012345678900", "0 <= Minimum < Maximum"},
        {"equal values", "50", "50", false, "5012345678900", "0 <= Minimum < Maximum"},
        {"maximum above 100", "3", "101", false, "5012345678900", "0 <= Minimum < Maximum"},
        {"negative minimum", "-2", "88", false, "5012345678900", "0 <= Minimum < Maximum"},
        {"password refused", "3", "88", true, "5012345678900", ""},
        {"code not allowed", "3", "88", false, "5901234123457",
         "5901234123457: Calibration with this code is not allowed\nAllowed codes: 5012345678900, 05012345678900, "},
    };
    Settings().SetupPassword = TSetupPassword::FromPlain(QStringLiteral("secret"));
    const reader_record before = ReaderNow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Settings().CalibPassword = c.passwordRequired;
        answers = {};
        answers.typed = {QStringLiteral("secret")};  // for a change of the sample values
        Program().CalibrateForm->EMin->setText(QString::fromLatin1(c.min));
        Program().CalibrateForm->EMax->setText(QString::fromLatin1(c.max));
        answers.typed.clear();
        Program().CommandForm->ClearScans();
        for (int i = 0; i < 3; ++i)
            Scan(c.code);
        Program().CalibrateForm->OKBtnClick();
        EXPECT_TRUE(Program().CalibrateForm->isVisible());
        EXPECT_EQ(Count(), 3);
        if (*c.message)
            EXPECT_TRUE(answers.messages.join(u'|').contains(QString::fromLatin1(c.message)))
                << answers.messages.join(u'|').toStdString();
        else
            EXPECT_EQ(answers.prompts, QStringList{QStringLiteral("Please enter Setup password to calibrate")});
        const reader_record after = ReaderNow();
        EXPECT_EQ(after.calmin, before.calmin);
        EXPECT_EQ(after.calmax, before.calmax);
        EXPECT_FALSE(QFile::exists(Settings().CalibFile));
    }
}

// A card whose two reflectances the scans cannot tell apart gives values
// that would leave the reader uncalibrated: the library refuses them, the
// window says so, and the reader keeps its calibration (none is written).
TEST_F(CalibrationRun, ACalibrationTheReaderCouldNotUseIsRefusedAndSaid)
{
    Program().CalibrateForm->CancelBtnClick();
    const reader_record before = ReaderNow();
    Program().CommandForm->Calibrate();
    Program().CalibrateForm->EMin->setText(QStringLiteral("90"));
    Program().CalibrateForm->EMax->setText(QStringLiteral("91"));
    ScanCode(3);
    Program().CalibrateForm->OKBtnClick();
    ASSERT_EQ(answers.messages.size(), 1) << answers.messages.join(u'|').toStdString();
    const QString &message = answers.messages[0];
    EXPECT_TRUE(message.startsWith(QStringLiteral("Reader calibration refused: the calibration scans (rmin ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("the card's reflectances (90 % and 91 %)"))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(". The calibration before stays in force."))) << message.toStdString();
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
    const reader_record after = ReaderNow();
    EXPECT_EQ(after.calmin, before.calmin);
    EXPECT_EQ(after.calmax, before.calmax);
    EXPECT_EQ(+after.lastcal, +before.lastcal);
    EXPECT_FALSE(QFile::exists(Settings().CalibFile));
}

// When the shared log cannot take a calibration (another operator put a
// folder at its name), the calibration goes into the operator's own log,
// the window names it, and the reader's next activation (Reset Reader)
// still has it.
TEST_F(CalibrationRun, ACalibrationTheSharedLogCannotTakeIsKeptInTheOperatorsOwnLogAndSaid)
{
    ASSERT_TRUE(QDir().mkpath(Settings().CalibFile));
    ScanCode(3);
    Program().CalibrateForm->OKBtnClick();
    const QString own = Settings().UserFolder + QStringLiteral("calib.log");
    ASSERT_EQ(answers.messages.size(), 1) << answers.messages.join(u'|').toStdString();
    EXPECT_EQ(answers.messages[0], QStringLiteral("The calibration was recorded in your own calibration log \"") + own
                                       + QStringLiteral("\", which every activation of your reader reads as well: the "
                                                        "shared calibration log \"")
                                       + Settings().CalibFile
                                       + QStringLiteral("\" could not take it (Is a directory)."));
    const reader_record calibrated = ReaderNow();
    EXPECT_TRUE(CalibrationProblem(calibrated, Settings(), QDateTime::currentDateTime()).isEmpty());
    EXPECT_TRUE(SettingsFolders::ReadFile(own).contains("\"5012345678900\""));
    Program().CommandForm->ResetReader(false);
    const reader_record again = ReaderNow();
    EXPECT_EQ(again.calmin, calibrated.calmin);
    EXPECT_EQ(again.calmax, calibrated.calmax);
    EXPECT_EQ(+again.lastcal, +calibrated.lastcal);
}

// The station's reader is the group's, and so its calibration: the newest
// line of the shared log and of the operator's own log is in force. When
// that is another operator's line, newer than the operator's own latest,
// the Calibrate window and the reader window's Info page say whose it is
// (its line, date, what it says, the log); the operator's calibration puts
// his own in force again, the status bar says so, and the note goes. A line
// no reader can have (a span of one count) dated after his leaves his in
// force: the EAN-13 reads with the same reflectances as before.
TEST_F(CalibrationRun, ACalibrationInForceThatIsNotTheOperatorsOwnLatestIsNamed)
{
    Program().CalibrateForm->CancelBtnClick();
    const QString own = Settings().UserFolder + QStringLiteral("calib.log");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto otherLine = [](qint64 date, unsigned calmin, unsigned calmax) {
        return "1234 lastcal=" + QByteArray::number(date) + " calmin=" + QByteArray::number(calmin)
               + " calmax=" + QByteArray::number(calmax)
               + " admin=0 admax=65535; EAN/UPC: \"5012345678900\" (X dim=330.000000) other\\station\n";
    };
    const auto notOwn = [&](qint64 date, const QString &yours) {
        return QStringLiteral("The calibration in force is not your own latest: it is line 1 of the calibration log "
                              "\"%1\", dated %2, which says \"EAN/UPC: \"5012345678900\" (X dim=330.000000) "
                              "other\\station\". %3 Calibrate to put your own in force.")
            .arg(Settings().CalibFile, DateTimeText(UnixTimeToDateTime(date)), yours);
    };
    const auto infoPage = [] {
        Program().ReaderInfoForm->show();
        const QString text = Program().ReaderInfoForm->DetailText(15);
        Program().ReaderInfoForm->hide();
        return text;
    };
    // The note, with the window grown to hold it and the sample values.
    const auto shownAtCalibrate = [] {
        Program().CommandForm->Calibrate();
        QApplication::processEvents();
        const TCalibrateForm &form = *Program().CalibrateForm;
        const QLabel *label = form.LInForce;
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_GE(form.EMin->height(), form.EMin->minimumSizeHint().height());
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty() && label->isVisible())
            Program().CalibrateForm->grab().save(QDir(shots).filePath(QStringLiteral("calibrate-not-own.png")));
        return label->isVisible() ? label->text() : QString();
    };

    // Another operator's calibration, the only one.
    SettingsFolders::WriteFile(Settings().CalibFile, otherLine(now - 600, 6144, 57344));
    Program().CommandForm->ResetReader(false);
    const QString expected = notOwn(now - 600, QStringLiteral("You have not calibrated this reader."));
    EXPECT_EQ(infoPage(), expected);
    EXPECT_EQ(shownAtCalibrate(), expected);

    // His own calibration.
    ScanCode(10);
    Program().CalibrateForm->OKBtnClick();
    EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(u'|').toStdString();
    EXPECT_EQ(Program().CommandForm->PanelText(1), QStringLiteral("Reader 1234 calibrated"));
    EXPECT_EQ(infoPage(), QStringLiteral("Your own: line 1 of \"%1\"").arg(own));
    EXPECT_EQ(shownAtCalibrate(), QString());
    Program().CalibrateForm->CancelBtnClick();
    const qint64 mine = ReaderNow().lastcal;
    Scan();
    const QString grade = TSummaryForm::BarText(Program().SummaryForm->SBGradeThis);
    EXPECT_TRUE(grade.startsWith(u'A')) << grade.toStdString();
    const auto reflectances = Reflectances();
    Program().CommandForm->ClearScans();

    // A line of a span no reader can have, dated after his.
    QFile shared(Settings().CalibFile);
    ASSERT_TRUE(shared.open(QIODevice::Append));
    shared.write(otherLine(mine + 60, 30000, 30001));
    shared.close();
    Program().CommandForm->ResetReader(false);
    EXPECT_EQ(+ReaderNow().lastcal, +mine);
    EXPECT_EQ(infoPage(), QStringLiteral("Your own: line 1 of \"%1\"").arg(own));
    Scan();
    EXPECT_EQ(TSummaryForm::BarText(Program().SummaryForm->SBGradeThis), grade);
    EXPECT_EQ(Reflectances(), reflectances);
    Program().CommandForm->ClearScans();

    // Another operator calibrates after him (a line dated ahead of the
    // moment it is read would count for nothing).
    while (QDateTime::currentSecsSinceEpoch() <= mine)
        QThread::msleep(100);
    const qint64 later = QDateTime::currentSecsSinceEpoch();
    SettingsFolders::WriteFile(Settings().CalibFile, otherLine(later, 6144, 57344));
    Program().CommandForm->ResetReader(false);
    const QString after = notOwn(later, QStringLiteral("Your latest calibration of this reader is dated %1.")
                                            .arg(DateTimeText(UnixTimeToDateTime(mine))));
    EXPECT_EQ(infoPage(), after);
    EXPECT_EQ(shownAtCalibrate(), after);
}

// The box on a code that may not calibrate names those that may, and
// where the list is kept, as the scans show codes (FNC1 as its mark).
// The calibration log line ends with who calibrated: his account's name
// (from USER, LOGNAME or the account database), and where none names him,
// his uid, which the other operators of the station can look up.
TEST(CalibrationOperator, ALineSaysWhoseItIsWithOrWithoutAName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "naming an operator without an account needs root (to switch to uid 4242)";
    ASSERT_EQ(getpwuid(qvtest::kThirdUser), nullptr) << "uid 4242 has an account on this system";
    const QString host = QSysInfo::machineHostName();
    const struct {
        const char *what;
        const char *user;  // USER and LOGNAME; null: neither is set
        uid_t uid;
        QString said;
    } cases[] = {
        {"USER names him", "op1002", qvtest::kThirdUser, QStringLiteral("op1002\\") + host},
        {"no name anywhere", nullptr, qvtest::kThirdUser, QStringLiteral("uid 4242\\") + host},
        {"the account database names him", nullptr, qvtest::kSecondUser,
         QString::fromLocal8Bit(getpwuid(qvtest::kSecondUser) ? getpwuid(qvtest::kSecondUser)->pw_name : "?") + u'\\'
             + host},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int result = qvtest::RunAsUser(c.uid, qvtest::kSecondGroup, [&] {
            qunsetenv("USER");
            qunsetenv("LOGNAME");
            if (c.user)
                qputenv("USER", c.user);
            const QString said = CalibratingOperator();
            if (said == c.said)
                return 0;
            std::fprintf(stderr, "\"%s\", not \"%s\"\n", qPrintable(said), qPrintable(c.said));
            return 1;
        });
        if (result == -1)
            GTEST_SKIP() << "this system does not let root switch users";
        EXPECT_EQ(result, 0);
    }
}

TEST(CalibrationCodes, TheRefusalNamesTheAllowedCodes)
{
    const QString where =
        QStringLiteral(" (Set Up, Calibration, Allowed Calibration Codes; [Calibration] AllowedCodes in "
                       "Verifier.ini).");
    const struct {
        const char *what;
        QStringList allowed;
        QString text;
    } cases[] = {
        {"the shipped codes", TVerifierSettings::DefaultAllowedCodes(),
         QStringLiteral("5901234123457: Calibration with this code is not allowed\nAllowed codes: 5012345678900, "
                        "05012345678900, \u00B90105012345678900, 0012345678905")
             + where},
        {"none",
         {},
         QStringLiteral("5901234123457: Calibration with this code is not allowed\nNo code is allowed") + where},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodeNotAllowedText(QStringLiteral("5901234123457"), c.allowed), c.text);
    }
}

TEST_F(CalibrationRun, OkWithoutScansActsAsCancel)
{
    ASSERT_EQ(ReaderNow().calmin, ReaderNow().admin) << "the window takes the scans raw";
    Program().CalibrateForm->OKBtnClick();
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
    // Cancel activates the reader again: its own calibration is back.
    EXPECT_TRUE(CalibrationProblem(ReaderNow(), Settings(), QDateTime::currentDateTime()).isEmpty());
    EXPECT_FALSE(QFile::exists(Settings().CalibFile));
    EXPECT_EQ(Program().Session().AverageOver(), Program().Session().AverageOverRequest());
}

// A calibration that cannot be recorded is reported, and the reader goes
// on with the calibration it had: the next scans are not taken as those
// of an uncalibrated reader.
TEST_F(CalibrationRun, FailedCalibrationFileIsReported)
{
    Settings().CalibFile = Path("no/such/folder/calib.log");
    Program().CalibrateForm->CancelBtnClick();
    const reader_record before = ReaderNow();
    Program().CommandForm->Calibrate();
    ASSERT_EQ(ReaderNow().calmin, ReaderNow().admin) << "the window takes the scans raw";
    ScanCode(3);
    Program().CalibrateForm->OKBtnClick();
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].startsWith(QStringLiteral("Reader calibration failed: ") + Settings().CalibFile
                                               + QStringLiteral(", ")))
        << answers.messages[0].toStdString();
    // The library's code and text, then the save routine's reason.
    EXPECT_EQ(answers.messages[0],
              QStringLiteral("Reader calibration failed: ") + Settings().CalibFile
                  + QStringLiteral(", -610: Error opening calibration file: No such file or directory"));
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
    EXPECT_EQ(Count(), 0);
    const reader_record after = ReaderNow();
    EXPECT_EQ(after.calmin, before.calmin);
    EXPECT_EQ(after.calmax, before.calmax);
    EXPECT_EQ(+after.lastcal, +before.lastcal);
    prompter.questions.clear();
    ScanCode(1);
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'|').toStdString();
    Program().CommandForm->ClearScans();
}

// Calibrate starts from an empty store: unsaved scans are asked about, and
// No keeps them.
TEST_F(CalibrationRun, CalibrateAsksBeforeThrowingScansAway)
{
    Program().CalibrateForm->CancelBtnClick();
    ASSERT_FALSE(Program().CalibrateForm->isVisible());
    Scan();
    ASSERT_EQ(Count(), 1);
    prompter.answer = false;
    Program().CommandForm->Calibrate();
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_FALSE(Program().CalibrateForm->isVisible());
    EXPECT_EQ(Count(), 1);
    prompter.answer = true;
    Program().CommandForm->Calibrate();
    EXPECT_TRUE(Program().CalibrateForm->isVisible());
    EXPECT_EQ(Count(), 0);
}

TEST_F(CalibrationRun, NoTextIsClipped)
{
    QApplication::processEvents();
    EXPECT_TRUE(ClippedTexts(Program().CalibrateForm).isEmpty())
        << ClippedTexts(Program().CalibrateForm).join(u'|').toStdString();
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        Program().CalibrateForm->grab().save(QDir(shots).filePath(QStringLiteral("calibrate.png")));
}
