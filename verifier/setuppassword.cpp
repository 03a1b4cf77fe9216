/*
 * Turns a setup password into a salted PBKDF2-SHA256 text and checks typed text against it.
 * TSetupPassword holds that text and is built either from the settings value or from a new
 * password. Older scrambled hex values are decoded, rehashed at once and flagged for rewriting.
 * Matching parses the stored text back into iterations, salt and key, derives a key from the typed
 * text with that salt and count, and compares the bytes.
 */
#include "setuppassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "Win1252.h"

namespace {

const QString kPrefix = QStringLiteral("$pbkdf2-sha256$");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray DeriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are OR-ed together over every byte, so the loop runs the full length wherever
    // the first difference lies.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

struct HashedForm {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool ParseHashed(const QString &stored, HashedForm &form)
{
    if (!stored.startsWith(kPrefix))
        return false;
    // After the prefix exactly three $-separated fields must remain: iteration count, hex salt and
    // hex key.
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    form.iterations = parts[0].toInt(&ok);
    form.salt = QByteArray::fromHex(parts[1].toLatin1());
    form.key = QByteArray::fromHex(parts[2].toLatin1());
    // A count that is not a positive number, an empty salt or a key other than kKeyBytes long
    // makes the text unreadable, and Matches then never succeeds.
    return ok && form.iterations > 0 && !form.salt.isEmpty() && form.key.size() == kKeyBytes;
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

QString EncodeSetupPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    QByteArray salt(kSaltBytes, '\0');
    // The 16 salt bytes are filled as kSaltBytes / 4 = 4 words of 32 bits from the system
    // generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = DeriveKey(password, salt, kIterations);
    return kPrefix + QString::number(kIterations) + u'$' + QString::fromLatin1(salt.toHex()) + u'$' +
           QString::fromLatin1(key.toHex());
}

QString DecodeLegacySetupPassword(const QString &stored)
{
    QByteArray bytes;
    // Characters are taken in pairs, so with an odd length the last one is dropped: "4A7" reads
    // only "4A".
    for (qsizetype i = 0; i + 1 < stored.size(); i += 2) {
        const int high = HexDigit(stored[i]);
        const int low = HexDigit(stored[i + 1]);
        const int value = high < 0 || low < 0 ? 32 : high * 16 + low;
        bytes.append(static_cast<char>(value ^ kLegacyPasswordScramble));
    }
    return Win1252ToString(bytes);
}

bool IsHashedSetupPassword(const QString &stored)
{
    HashedForm form;
    return ParseHashed(stored, form);
}

TSetupPassword TSetupPassword::FromStored(const QString &stored)
{
    TSetupPassword result;
    if (stored.isEmpty())
        return result;
    if (stored.startsWith(kPrefix)) {
        // A damaged hash keeps the setup locked rather than open.
        result.stored_ = stored;
        return result;
    }
    // The legacy value is rehashed in memory at once, and needsRewrite_ tells the caller to store
    // the new form.
    result = FromPlain(DecodeLegacySetupPassword(stored));
    result.needsRewrite_ = true;
    return result;
}

TSetupPassword TSetupPassword::FromPlain(const QString &password)
{
    TSetupPassword result;
    result.stored_ = EncodeSetupPassword(password);
    return result;
}

bool TSetupPassword::Matches(const QString &typed) const
{
    if (stored_.isEmpty())
        return typed.isEmpty();
    HashedForm form;
    if (!ParseHashed(stored_, form))
        return false;
    return SameBytes(DeriveKey(typed, form.salt, form.iterations), form.key);
}
