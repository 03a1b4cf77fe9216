#include "tovrininstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>

#include <cstdio>

#include "CommandLineWords.h"

namespace {

// A verifier that runs listens for hand-overs; a socket left by one that
// ended refuses the connection. The verifier drops a connection that
// sends nothing.
bool VerifierAnswers()
{
    QLocalSocket socket;
    socket.connectToServer(InstanceFolder() + u'/' + QString::fromLatin1(kVerifierInstanceName));
    const bool answers = socket.waitForConnected(1000);
    socket.abort();
    return answers;
}

}  // namespace

TTovrinInstance::TTovrinInstance() : own_(QString::fromLatin1(kTovrinInstanceName)) {}

TTovrinInstance::Outcome TTovrinInstance::Claim(const QStringList &arguments, int waitMs)
{
    if (own_.Claim(TovrinHandOverArguments(arguments), waitMs) == TSingleInstance::Outcome::HandedOver)
        return Outcome::HandedOver;
    return VerifierAnswers() ? Outcome::VerifierRunning : Outcome::Run;
}

QString TTovrinInstance::Beside() const
{
    if (own_.BesideReason().isEmpty())
        return QString();
    return QStringLiteral("Runs beside another Tovrin of this user, which %1.").arg(own_.BesideReason());
}

QStringList TovrinHandOverArguments(const QStringList &arguments)
{
    QStringList out;
    for (const QString &word : arguments) {
        const QFileInfo info(word);
        out << (!IsCommandLineOptionWord(word) && info.exists() ? info.absoluteFilePath() : word);
    }
    return out;
}

int RefuseBesideVerifier()
{
    std::fprintf(stderr, "%s\n", kVerifierRunningMessage);
    QMessageBox::information(nullptr, QStringLiteral("Qelvar Tovrin Verifier"),
                             QString::fromLatin1(kVerifierRunningMessage));
    // The program did not start: a script that started it must see so.
    return 1;
}
