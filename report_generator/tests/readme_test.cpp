// The tallyman command lines that README and the templates guide give, run
// as written after README's run command (`bash scripts/run`, which builds
// into build-run/bin), from the source folder: each one writes its report.
// The run command's folder is the program folder these tests were built
// with.
#include "run_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

// Every tallyman command line of the text: the code spans and indented
// lines that start with a program folder's tallyman, without a trailing
// comment; the words split at spaces.
std::vector<std::vector<std::string>> TallymanLines(const std::string &text)
{
    std::vector<std::vector<std::string>> lines;
    static const std::regex line(R"((?:`|\n    )((?:\S+/)?bin/tallyman [^`\n#]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        std::istringstream words((*it)[1].str());
        std::vector<std::string> command;
        for (std::string word; words >> word;)
            command.push_back(word);
        lines.push_back(command);
    }
    return lines;
}

}  // namespace

TEST(Guides, TheirTallymanLinesRunAsWrittenAfterTheRunCommand)
{
    const std::string runFolder = "build-run/bin/";
    for (const char *guide : {"README.md", "report_generator/script/TEMPLATES.md"}) {
        SCOPED_TRACE(guide);
        const std::vector<std::vector<std::string>> lines =
            TallymanLines(tmtest::readFile(std::string(QV_SOURCE_DIR "/") + guide));
        ASSERT_FALSE(lines.empty()) << "no tallyman command line";
        for (std::vector<std::string> command : lines) {
            std::string written;
            for (const std::string &word : command)
                written += word + ' ';
            SCOPED_TRACE(written);
            // Only the run command's folder is there after it.
            for (std::string &word : command) {
                if (word.find("bin/") != std::string::npos) {
                    ASSERT_EQ(word.rfind(runFolder, 0), 0u) << word;
                }
                if (word.rfind(runFolder, 0) == 0)
                    word = std::string(PROGRAM_DIR "/") + word.substr(runFolder.size());
            }
            const std::string program = command.front();
            command.erase(command.begin());
            const tmtest::ChildRun run = tmtest::runTallyman(command, QV_SOURCE_DIR, program);
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_NE(run.out.find("Code:         9780306406157"), std::string::npos) << run.out;
        }
    }
}
