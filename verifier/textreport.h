// The text report: a plain-text summary of the scan store, 8-bit text with
// CR LF line ends, a page break being a line of one form feed.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "reportvalues.h"

class TVerifierSettings;

// The report's body lines (without the two header lines).
QStringList TextReportBody(const TReportInputs &inputs, const TVerifierSettings &settings);

// Writes reports and keeps the page count of each file it appends to: the
// header lines open each page, and every settings.FFInText reports a form
// feed closes it (0: no page breaks, the header before every report).
class TTextReportWriter {
public:
    // Throws std::runtime_error when the file cannot be created or opened;
    // then nothing is written and the page counts stay as they were.
    void Write(const QString &file, bool append, const TReportInputs &inputs, const TVerifierSettings &settings);
    // Reports on the file's current page.
    int PageCount(const QString &file) const;

private:
    QHash<QString, int> pages_;
};
