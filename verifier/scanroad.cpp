// The road of a scan through the main window: from the reader's scan
// callback through the analysis core back to the views.
#include "commandform.h"

int TCommandForm::ReaderScanCallback(const uint8_t *samples, int count)
{
    // Until the core takes the samples, a scan ends here.
    (void)samples;
    (void)count;
    return 0;
}

void TCommandForm::SetContScanButton(bool fastReader)
{
    (void)fastReader;
}

bool TCommandForm::LoadScan(const QString &file, QString &error)
{
    (void)file;
    error = QStringLiteral("Scan files cannot be loaded yet");
    return false;
}

void TCommandForm::PrintScan()
{
}

void TCommandForm::ClearScans()
{
}
