// The "Email scan" command: the store saved as a scan file and sent as an
// attachment through the SMTP server of the [Email] settings.
#pragma once

class TVerifierServices;

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

// Asks for the destination address, starting with the given text; false
// when cancelled. Tests answer without a screen; empty restores the dialog.
using TAddressPrompt = std::function<bool(QString &address)>;
void SetEmailAddressPrompt(TAddressPrompt prompt);
// Certificates trusted besides the system's (tests bring their own).
void SetEmailExtraTrust(const QList<QSslCertificate> &certificates);

void EmailScanCommand(TVerifierServices &services);
void ConnectEmailCommand(TVerifierServices &services);
