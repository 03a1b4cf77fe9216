// transmute: converts version-1 saved scans into stored scans. With two
// file names (old, new) it converts without a window and ends with exit
// code 0 only when the new file was written whole; the verifier starts it
// so and waits for it. Otherwise it opens its window.
#include "Transmute.h"
#include "TransmuteMain.h"

#include "AppFolders.h"
#include "DecodeSettingsFile.h"
#include "EndSignals.h"

#include <kestrel.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace {

// The default decode settings file beside the program; a missing file
// leaves the core on its built-in settings, which serve for converting.
void StartCore()
{
    const QString settings = DecodeSettingsFile(QString::fromLatin1(kDefaultDecodeSettings), ProgramFolder());
    tessera_init(QFile::encodeName(settings).constData(), nullptr, nullptr, nullptr, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3) {
        // No window and no display needed: nothing may wait on a dialog.
        QCoreApplication application(argc, argv);
        StartCore();
        const QStringList arguments = QCoreApplication::arguments();
        return RunConversion(arguments.at(1), arguments.at(2));
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scan Conversion Utility"));
    // A shutdown, a logout or Ctrl+C closes the window as Exit does.
    TEndSignals endSignals;
    StartCore();
    TTransmute transmute;
    TTransmuteForm form(transmute);
    endSignals.OnReceived(&form, [&form](int) { TEndSignals::CloseMainWindow(&form); });
    form.show();
    return QApplication::exec();
}
