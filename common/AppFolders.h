// The special folders that the programs build their settings folders on.
//
// Linux places (XDG through QStandardPaths):
//   CSIDL_APPDATA         the user's configuration folder ($XDG_CONFIG_HOME,
//                         ~/.config)
//   CSIDL_LOCAL_APPDATA   the user's data folder ($XDG_DATA_HOME,
//                         ~/.local/share)
//   CSIDL_COMMON_APPDATA  the folder shared by all operators: the variable
//                         QV_COMMON_APPDATA when set, else /var/lib
//   CSIDL_PERSONAL        the user's documents folder
//   CSIDL_DESKTOPDIRECTORY the user's desktop folder
// Paths come without a final separator; empty when unknown.
#pragma once

#include <QString>

#include <string>

enum : int {
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_COMMON_APPDATA = 0x0023,
};

QString GetSpecialFolderPath(int csidl);

// The folder with a final separator; an empty folder stays empty (it means
// the current one).
QString WithSeparator(QString folder);
std::string WithSeparator(std::string folder);

// The per-user settings folder: CSIDL_APPDATA + "/Qelvar/Verifier/",
// created when missing; the program's folder (with a final separator) when
// that cannot be had.
QString UserSettingsFolder();

// The settings folder of all operators: CSIDL_COMMON_APPDATA +
// "/qelvar/verifier/" (/var/lib/qelvar/verifier/) when it exists or can be
// created, else the user's data folder + "/Qelvar/Verifier/common/", else
// the program's folder. Ends with a separator. Installation makes the
// shared folder writable for the operators' group.
QString CommonSettingsFolder();

// The running program's folder with a final separator.
QString ProgramFolder();

// The operator's folder of saved scans: the documents folder +
// "/Saved Scans/", or the program's folder + "Saved Scans/" without one.
// Not created here.
QString SavedScansFolder();

// The folder a file dialog of saved scans opens in: the given folder while
// it is there, else SavedScansFolder(), made when missing. A dialog given a
// folder that is not there would open in the program's working folder.
QString ScanDialogFolder(const QString &folder);
