// libFuzzer target: any bytes as one read of the remote command server.
// Whatever a client sends, only a text that begins with a command is one,
// a job name that comes of it can only name one folder of the jobs, and
// notes keep no control character but their line ends.
#include "JobOptions.h"
#include "RemoteCommandServer.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<TRemoteCommand> command = ParseRemoteCommand(received);
    if (!command)
        return 0;
    static const char *const kWords[] = {"START!", "PAUSE!", "RESUME!", "STOP!"};
    if (!received.startsWith(kWords[static_cast<int>(command->kind)]))
        qvfuzz::Fail("a command from a text that does not begin with it");
    if (command->kind == TRemoteCommand::Kind::Start) {
        const QString &name = command->text;
        if (name != name.trimmed())
            qvfuzz::Fail("a job name with blanks around it");
        for (const QChar c : name)
            if (QLatin1String(kForbiddenNameCharacters).contains(c))
                qvfuzz::Fail("a job name with a character a folder name cannot hold");
    }
    if (command->kind == TRemoteCommand::Kind::Stop) {
        for (const QChar c : command->text)
            if (c != u'\n' && c.category() == QChar::Other_Control)
                qvfuzz::Fail("notes with a control character other than a line end");
    }
    return 0;
}
