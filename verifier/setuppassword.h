// The setup password as the all-users settings file keeps it: a salted,
// slow hash, so that reading the file (which every operator can) does not
// give the password away.
//
// Stored form: "$pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>".
// An empty stored text means no password.
//
// Settings files of older versions hold the password scrambled: each byte
// combined by exclusive or with kLegacyPasswordScramble and written as two
// hexadecimal digits. Such a value is still accepted when read, and is
// replaced by the hashed form as soon as it can be written.
#pragma once

#include <QString>

inline constexpr unsigned char kLegacyPasswordScramble = 0xA5;

// The stored form of a password; empty for an empty password.
QString EncodeSetupPassword(const QString &password);

// The password of an older scrambled value (two hexadecimal digits per
// character; a pair that is not hexadecimal reads as 32 before unscrambling).
QString DecodeLegacySetupPassword(const QString &stored);

// True when the stored text is the hashed form.
bool IsHashedSetupPassword(const QString &stored);

class TSetupPassword {
public:
    TSetupPassword() = default;
    // From the stored text of [Setup] Password (hashed or older form).
    static TSetupPassword FromStored(const QString &stored);
    // A new password (hashed at once); an empty text gives no password.
    static TSetupPassword FromPlain(const QString &password);

    bool IsSet() const { return !stored_.isEmpty(); }
    // True when the typed text is the password; without a password only an
    // empty text matches.
    bool Matches(const QString &typed) const;
    // The text to store (always the hashed form; empty without a password).
    QString Stored() const { return stored_; }
    // The value was read in the older scrambled form and is to be rewritten.
    bool NeedsRewrite() const { return needsRewrite_; }

private:
    QString stored_;
    bool needsRewrite_ = false;
};
