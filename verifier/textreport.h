// The text report: a plain-text summary of the scan store, 8-bit text with
// CR LF line ends, a page break being a line of one form feed.
#pragma once

#include <QString>
#include <QStringList>

#include "reportvalues.h"

class TVerifierSettings;

// The report's body lines (without the two header lines).
QStringList TextReportBody(const TReportInputs &inputs, const TVerifierSettings &settings);

// Writes reports and keeps the page count of the reports added to a file:
// the header lines open each page, and every settings.FFInText reports a
// form feed closes it (0: no page breaks, the header before every report).
// Only an added report moves the count; adding to a file other than the
// last one added to starts a page there.
class TTextReportWriter {
public:
    // Throws std::runtime_error when the file cannot be created or opened;
    // then nothing is written and the page count stays as it was.
    void Write(const QString &file, bool append, const TReportInputs &inputs, const TVerifierSettings &settings);
    // Reports on the current page.
    int PageCount() const { return pageCount_; }

private:
    int pageCount_ = 0;
    // The file last added to, as a canonical path (empty at first).
    QString lastAppended_;
};
