// Check digits and ISBN hyphenation against python3-stdnum over many
// generated numbers. Skipped where python3-stdnum is not installed.
#include "eanisbn.h"
#include "qmx_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

// Holds the oracle's answers and the ISBN range edition it reported on an "edition" line.
struct Oracle {
    std::string edition;
    // kind -> number -> the oracle's fields after the number
    std::map<std::string, std::map<std::string, std::vector<std::string>>> answers;
};

// Splits at tabs. A field between two adjacent tabs is kept empty, but a trailing tab adds no
// field, because std::getline stops at the end of input.
std::vector<std::string> split_tabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

class StdnumOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The oracle interpreter path is fixed at build time. An empty path skips every test of
        // the fixture.
        if (std::string(QMX_ORACLE_PYTHON).empty())
            GTEST_SKIP() << "python3-stdnum is not installed";
    }

    // Asks the oracle about (kind, number) pairs.
    Oracle ask(const std::vector<std::pair<std::string, std::string>> &questions)
    {
        const std::string dir = ::testing::TempDir();
        // The process id keeps the exchange files of concurrently running test processes apart.
        const std::string in_path = dir + "/qmx_oracle_in_" + std::to_string(::getpid()) + ".txt";
        const std::string out_path = dir + "/qmx_oracle_out_" + std::to_string(::getpid()) + ".txt";
        {
            std::ofstream in(in_path);
            for (const auto &[kind, number] : questions)
                in << kind << ' ' << number << '\n';
        }
        // Each path is wrapped in single quotes, so paths with spaces reach the script as single
        // arguments.
        const std::string command = std::string("'") + QMX_ORACLE_PYTHON + "' '" + QMX_ORACLE_SCRIPT + "' '" +
                                    in_path + "' '" + out_path + "'";
        // EXPECT rather than ASSERT: whatever output exists is still read and the files are still
        // removed.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Oracle oracle;
        std::ifstream out(out_path, std::ios::binary);
        std::string line;
        while (std::getline(out, line)) {
            auto fields = split_tabs(line);
            // Lines with three or more fields are answers keyed by kind and number. Any other line
            // that is not an edition line is ignored.
            if (fields.size() == 2 && fields[0] == "edition") {
                oracle.edition = fields[1];
            } else if (fields.size() >= 3) {
                oracle.answers[fields[0]][fields[1]] = std::vector<std::string>(fields.begin() + 2, fields.end());
            }
        }
        std::remove(in_path.c_str());
        std::remove(out_path.c_str());
        // The answers must fall under as many kinds as the questions asked.
        EXPECT_EQ(oracle.answers.size(), std::set<std::string>([&] {
                                             std::set<std::string> kinds;
                                             for (const auto &q : questions)
                                                 kinds.insert(q.first);
                                             return kinds;
                                         }())
                                             .size());
        return oracle;
    }

    // A fixed seed, so every run asks about the same numbers.
    std::mt19937 random{20240611};
    std::string digits(size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>('0' + random() % 10);
        return s;
    }
    // Adds 1 to 9 modulo 10, so the result always differs from c. For example, '9' with a draw of
    // 0 gives '0'.
    char other_digit(char c) { return static_cast<char>('0' + (c - '0' + 1 + random() % 9) % 10); }
};

// The answer fields used below: EAN check digit, hyphenated ISBN-13 or "-", ISBN-10 check
// character or "-", and area name or "-".
TEST_F(StdnumOracle, IsbnHyphenationGroupNamesAndCheckDigits)
{
    // Book numbers with a wrong EAN check digit in about one case of ten.
    std::vector<std::string> numbers;
    for (int i = 0; i < 3000; ++i)
        numbers.push_back((i % 4 == 3 ? "979" : "978") + digits(10));
    std::vector<std::pair<std::string, std::string>> questions;
    for (const auto &n : numbers)
        questions.emplace_back("isbn", n);
    Oracle oracle = ask(questions);
    const bool same_edition = oracle.edition == isbn::kRangesEdition;
    if (!same_edition)
        std::cout << "stdnum's ISBN ranges are edition " << oracle.edition << ", the plug-in's "
                  << isbn::kRangesEdition << ": hyphenation is not compared\n";

    const qmxtest::QmxLibrary plugin("isbn");
    int hyphenated = 0, failed = 0;
    for (std::string number : numbers) {
        const auto &a = oracle.answers["isbn"][number];
        ASSERT_EQ(a.size(), 4u) << number;
        const char ean = a[0][0];
        // Nine draws in ten put the oracle's check digit in. Otherwise the digit is forced to be
        // wrong.
        if (random() % 10 != 0)
            number[12] = ean;
        else if (number[12] == ean)
            number[12] = other_digit(ean);
        SCOPED_TRACE(number);
        const bool ean_ok = number[12] == ean;
        // The oracle's hyphenation ends with the check digit it was given.
        std::string expected = a[1];
        // The hyphenation must end with the digit actually given, so the oracle's last character
        // is replaced by it.
        if (expected != "-")
            expected.back() = number[12];

        const qmxtest::Call call = plugin.classic(0, number);
        // The loaded plug-in and the direct call must agree on the result. The message comes from
        // the direct call.
        const qmxkit::Reported r = isbn::check(0, number);
        EXPECT_EQ(call.description, "ISBN-13");
        EXPECT_EQ(call.result, r.answer.result);
        EXPECT_EQ(ean_ok, r.message.find("Incorrect check digit") == std::string::npos);
        if (!ean_ok) {
            EXPECT_EQ(call.result, -1);
        }
        if (a[2] != "-") {
            const size_t at = r.message.find("ISBN-10: ");
            ASSERT_NE(at, std::string::npos);
            const size_t end = r.message.find('\n', at);
            // The ISBN-10 check character is the last character of the ISBN-10 line.
            EXPECT_EQ(r.message[end - 1], a[2][0]);
        }
        // Hyphenation and area names depend on the range edition, so they are compared only when
        // both editions match.
        if (!same_edition)
            continue;
        if (expected != "-") {
            ++hyphenated;
            EXPECT_EQ(call.output, expected);
        } else {
            ++failed;
            EXPECT_EQ(call.result, -1);
            // On a failed range walk, the output still begins with the three-digit prefix and a
            // hyphen.
            EXPECT_EQ(call.output.substr(0, 4), number.substr(0, 3) + "-");
        }
        if (a[3] != "-") {
            EXPECT_NE(r.message.find("Area name: " + a[3]), std::string::npos) << r.message;
        } else {
            EXPECT_EQ(r.message.find("Area name: "), std::string::npos) << r.message;
        }
        // A result of 1 needs a correct check digit, a hyphenation and an area name. Anything else
        // gives -1.
        EXPECT_EQ(call.result, ean_ok && expected != "-" && a[3] != "-" ? 1 : -1);
    }
    if (same_edition) {
        // The sample must reach both ways out of the range walk.
        EXPECT_GT(hyphenated, 1000);
        EXPECT_GT(failed, 10);
    }
}

TEST_F(StdnumOracle, IssnCheckCharacterInSerilonAndIsbn)
{
    std::vector<std::string> numbers;
    // 500 seven-digit bodies, each asked about as an ISSN and as the EAN-13 body 977, then the
    // seven digits, then 00.
    for (int i = 0; i < 500; ++i)
        numbers.push_back(digits(7));
    std::vector<std::pair<std::string, std::string>> questions;
    for (const auto &n : numbers) {
        questions.emplace_back("issn", n);
        questions.emplace_back("ean", "977" + n + "00");
    }
    Oracle oracle = ask(questions);
    const qmxtest::QmxLibrary serilon("Serilon"), isbn_plugin("isbn");
    for (const auto &n : numbers) {
        SCOPED_TRACE(n);
        const char check = oracle.answers["issn"][n].at(0)[0];
        const std::string issn = n.substr(0, 4) + "-" + n.substr(4) + check;
        // Chronology code 50: the identifier is the ISSN, "()" and the version.
        const auto good = serilon.classic(4, n + check + "950" "01");
        EXPECT_EQ(good.result, 1);
        // ISSN (9 characters), "()" and ";1-" make 14 characters. The version character makes 15.
        EXPECT_EQ(good.output.substr(0, 14), issn + "();1-");
        EXPECT_EQ(good.output.size(), 15u);
        // X becomes 0, 9 becomes X, and any other digit its successor, so the character always
        // differs from the correct one.
        const char wrong = check == 'X' ? '0' : check == '9' ? 'X' : static_cast<char>(check + 1);
        EXPECT_EQ(serilon.classic(4, n + wrong + "950" "01").result, -1);

        const std::string ean = "977" + n + "00" + oracle.answers["ean"]["977" + n + "00"].at(0);
        const auto serial = isbn_plugin.classic(0, ean);
        EXPECT_EQ(serial.result, 1);
        // The ISBN plug-in shows the ISSN followed by the two digits after it in parentheses.
        EXPECT_EQ(serial.output, issn + " (00)");
    }
}

TEST_F(StdnumOracle, MsiCheckDigitOfScheldtIsLuhns)
{
    std::vector<std::string> numbers;
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(digits(6));
    std::vector<std::pair<std::string, std::string>> questions;
    for (const auto &n : numbers)
        questions.emplace_back("luhn", n);
    Oracle oracle = ask(questions);
    const qmxtest::QmxLibrary scheldt("Scheldt");
    for (const auto &n : numbers) {
        const char check = oracle.answers["luhn"][n].at(0)[0];
        SCOPED_TRACE(n + check);
        EXPECT_EQ(scheldt.classic(6, n + check).result, 1);
        // Any other check digit must be refused.
        EXPECT_EQ(scheldt.classic(6, n + other_digit(check)).result, -1);
    }
}

TEST_F(StdnumOracle, ItalianPharmaceuticalCodes)
{
    std::vector<std::string> numbers;
    for (int i = 0; i < 1000; ++i)
        numbers.push_back("0" + digits(8)); // nine digits below 10^9 fit six base-32 characters
    std::vector<std::pair<std::string, std::string>> questions;
    for (const auto &n : numbers)
        questions.emplace_back("aic", n);
    Oracle oracle = ask(questions);
    const qmxtest::QmxLibrary tiber("Tiber");
    for (const auto &n : numbers) {
        const auto &a = oracle.answers["aic"][n];
        SCOPED_TRACE(n + " " + a.at(0));
        const auto call = tiber.classic(1, a.at(0));
        // The ninth digit stands as the check digit. Tiber returns the nine digits only when the
        // oracle agrees with it, and otherwise appends the expected digit to its error text.
        if (n[8] == a.at(1)[0]) {
            EXPECT_EQ(call.result, 1);
            EXPECT_EQ(call.output, n);
        } else {
            EXPECT_EQ(call.result, -1);
            EXPECT_EQ(call.output, n + " Error - incorrect check digit, should be " + a.at(1));
        }
    }
}

} // namespace
