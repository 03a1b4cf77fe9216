// libFuzzer target: any bytes as a lookup file, under the quote and
// delimiter settings that a first line "#!<quote> <delimiter> <column>"
// names (the plug-in's defaults without it). Splitting must stay inside the
// record (which quoted line breaks may spread over several lines); every
// key of the lookup column must be found; a record appended from a
// record's fields must split into the same fields, and read back from the
// saved file as the same records; navigation must stay on the records.
#include "CSVLookup.h"
#include "CSVUtils.h"

#include "fuzz_support.h"

#include <QFile>

#include <algorithm>
#include <sstream>

namespace {

struct Settings {
    std::string quote = "\"", delimiter = ",";
    int column = 0;
};

// The settings line, if the input has one; the rest is the file.
Settings ReadSettings(std::string_view &text)
{
    Settings s;
    if (text.substr(0, 2) != "#!")
        return s;
    const size_t end = text.find('\n');
    std::istringstream line(std::string(text.substr(2, end == std::string_view::npos ? end : end - 2)));
    line >> s.quote >> s.delimiter >> s.column;
    s.column = std::clamp(s.column, -1, 8);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return s;
}

bool Overlap(const std::string &a, const std::string &b)
{
    return a.find_first_of(b) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const Settings settings = ReadSettings(text);
    static const std::string path = qvfuzz::ScratchPath("csv_fuzz", ".csv");
    if (!qvfuzz::WriteFile(path, reinterpret_cast<const uint8_t *>(text.data()), text.size()))
        return 0;
    const std::string quote = SettingToChar(settings.quote), delimiter = SettingToChar(settings.delimiter);

    for (const bool names : {false, true}) {
        TCSVLookup lookup(path, settings.column, names, settings.quote, settings.delimiter);
        const int first = names ? 1 : 0;
        const std::vector<std::string> lines = lookup.Lines();
        for (int l = first; l < static_cast<int>(lines.size()); ++l) {
            const std::vector<std::string> fields = SplitCSV(quote, delimiter, lines[static_cast<size_t>(l)]);
            if (settings.column >= 0 && static_cast<int>(fields.size()) > settings.column) {
                const std::string &key = fields[static_cast<size_t>(settings.column)];
                if (!key.empty() && (!lookup.Search(key) || lookup.GetFieldValue(settings.column) != key))
                    qvfuzz::Fail("the key of line " + std::to_string(l) + " is not found");
            }
        }
        // Navigation both ways stays on the records.
        for (const bool byIndex : {false, true}) {
            lookup.First(byIndex);
            for (int steps = 0; lookup.Line() >= 0 && steps <= lookup.LineCount(); ++steps) {
                if (lookup.Line() < first || lookup.Line() >= lookup.LineCount())
                    qvfuzz::Fail("navigation left the records");
                lookup.Next(byIndex);
            }
            lookup.Last(byIndex);
            lookup.Prior(byIndex);
        }
        // A record written from a line's fields reads back as those fields
        // (a quote that also delimits cannot quote, and without a quote a
        // field cannot hold a delimiter).
        if (!names && !quote.empty() && !delimiter.empty() && !Overlap(quote, delimiter)) {
            static const std::string written = qvfuzz::ScratchPath("csv_fuzz_written", ".csv");
            if (!qvfuzz::WriteFile(written, nullptr, 0))
                return 0;
            TCSVLookup writer(written, -1, false, settings.quote, settings.delimiter);
            for (const std::string &line : lines) {
                const std::vector<std::string> fields = SplitCSV(quote, delimiter, line);
                if (fields.empty() || !writer.AppendRecord(fields))
                    continue;
                if (SplitCSV(quote, delimiter, writer.Lines().back()) != fields)
                    qvfuzz::Fail("an appended record reads back as other fields");
            }
            // A line break that delimits or quotes is beyond what a record
            // written whole can survive.
            if (!Overlap(quote + delimiter, "\r\n")) {
                writer.SaveFile();
                const TCSVLookup reread(written, -1, false, settings.quote, settings.delimiter);
                if (reread.Lines() != writer.Lines())
                    qvfuzz::Fail("the saved records read back as other records");
            }
            QFile::remove(QString::fromStdString(written));
        }
        if (lookup.LineCount() > first) {
            lookup.GoToLine(first);
            lookup.DeleteRecord();
        }
    }
    QFile::remove(QString::fromStdString(path));
    return 0;
}
