#include "tovrininstance.h"

#include <QFileInfo>

#include "CommandLineWords.h"

TTovrinInstance::TTovrinInstance() : own_(QString::fromLatin1(kTovrinInstanceName)) {}

TTovrinInstance::Outcome TTovrinInstance::Claim(const QStringList &arguments, int waitMs)
{
    if (own_.Claim(TovrinHandOverArguments(arguments), waitMs) == TSingleInstance::Outcome::HandedOver)
        return Outcome::HandedOver;
    shared_ = std::make_unique<QLockFile>(InstanceFolder() + u'/' + QString::fromLatin1(kVerifierInstanceName)
                                          + QStringLiteral(".lock"));
    // Only a live holder counts, as for the verifier.
    shared_->setStaleLockTime(0);
    if (!shared_->tryLock(0)) {
        shared_.reset();
        return Outcome::VerifierRunning;
    }
    return Outcome::Run;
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
