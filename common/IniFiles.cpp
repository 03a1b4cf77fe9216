#include "IniFiles.h"

#include "BoundedRead.h"
#include "SafeSave.h"

#include "Win1252.h"
#include "trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QByteArray DropOuterQuotes(const QByteArray &value)
{
    if (value.size() >= 2) {
        const char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// A name as the reader takes it from a line: only blanks and tabs go (a
// name that ends in another control character or a no-break space keeps it,
// so it must be asked for with it too).
QString TrimmedName(const QString &name)
{
    qsizetype b = 0, e = name.size();
    while (b < e && (name[b] == u' ' || name[b] == u'\t'))
        ++b;
    while (e > b && (name[e - 1] == u' ' || name[e - 1] == u'\t'))
        --e;
    return name.mid(b, e - b);
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString &fileName, const qvsave::Options &saveOptions)
    : fileName_(fileName), saveOptions_(saveOptions)
{}

void TIniFile::Parse(const QByteArray &content) const
{
    lines_.clear();
    for (const QByteArray &raw : TextLines(content)) {
        Line line;
        line.raw = raw;
        const QByteArray trimmed = TrimBlanks(raw);
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            if (close > 0) {
                line.kind = 1;
                line.name = Win1252ToString(TrimBlanks(trimmed.mid(1, close - 1)));
            }
        } else if (!trimmed.isEmpty() && trimmed.front() != ';') {
            const qsizetype eq = trimmed.indexOf('=');
            if (eq > 0) {
                const QByteArray key = TrimBlanks(trimmed.left(eq));
                if (!key.isEmpty()) {
                    line.kind = 2;
                    line.name = Win1252ToString(key);
                    line.value = DropOuterQuotes(TrimBlanks(trimmed.mid(eq + 1)));
                }
            }
        }
        lines_.push_back(std::move(line));
    }
}

void TIniFile::Refresh() const
{
    // Each rewrite renames a new file into place, so the inode tells a
    // change even within one tick of the file clock.
    Stamp now;
    struct stat st;
    if (::stat(QFile::encodeName(fileName_).constData(), &st) == 0) {
        now.exists = true;
        now.size = static_cast<qint64>(st.st_size);
        now.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        now.inode = static_cast<qint64>(st.st_ino);
    }
    if (loaded_ && (now == stamp_ || deferred_ > 0))
        return;
    QByteArray content;
    const QString before = readError_;
    readError_.clear();
    readFile_ = false;
    if (now.exists) {
        const qvread::Result read = ReadBytes(fileName_, content);
        readFile_ = static_cast<bool>(read);
        readOwner_ = read.owner;
        readMode_ = read.mode;
        if (!read && !MissingFile(read))
            readError_ = QStringLiteral("Settings file \"%1\" not read: %2")
                             .arg(fileName_, QString::fromLocal8Bit(read.Reason()));
    }
    if (!readError_.isEmpty() && readError_ != before)
        qWarning("%s", qUtf8Printable(readError_));
    Parse(content);
    loaded_ = true;
    stamp_ = now;
}

bool TIniFile::MayChoose(QString *why) const
{
    Refresh();
    if (!readFile_)
        return true;
    std::string reason;
    if (qvsave::TrustedToChoose(QFile::encodeName(fileName_).toStdString(), readOwner_, readMode_, &reason))
        return true;
    if (why)
        *why = QString::fromLocal8Bit(reason.c_str());
    return false;
}

int TIniFile::FindSection(const QString &section) const
{
    const QString wanted = TrimmedName(section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == 1 && SameName(lines_[i].name, wanted))
            return static_cast<int>(i);
    return -1;
}

int TIniFile::FindKey(int header, const QString &key) const
{
    if (header < 0)
        return -1;
    const QString wanted = TrimmedName(key);
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2 && SameName(lines_[i].name, wanted))
            return static_cast<int>(i);
    return -1;
}

int TIniFile::SectionEnd(int header) const
{
    size_t end = static_cast<size_t>(header) + 1;
    for (size_t i = end; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (!TrimBlanks(lines_[i].raw).isEmpty())
            end = i + 1;
    return static_cast<int>(end);
}

QByteArray TIniFile::ReadRaw(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    return i < 0 ? defaultValue : lines_[static_cast<size_t>(i)].value;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    return i < 0 ? defaultValue : Win1252ToString(lines_[static_cast<size_t>(i)].value);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    qlonglong v = 0;
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    if (digits.startsWith(u'$'))
        v = digits.mid(1).toLongLong(&ok, 16);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = digits.mid(2).toLongLong(&ok, 16);
    else if (!digits.isEmpty() && digits[0].isDigit())
        v = digits.toLongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFLL)
        return defaultValue;
    // Hexadecimal values stand for the 32 bits as written ("$FFFFFFFF" is -1).
    const qint64 value = negative ? -v : v;
    if (value < -2147483648LL)
        return defaultValue;
    return static_cast<int>(static_cast<uint32_t>(value));
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double defaultValue, QChar decimalSeparator) const
{
    QString text = ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    if (decimalSeparator != u'.') {
        if (text.contains(u'.'))
            return defaultValue;
        text.replace(decimalSeparator, u'.');
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : defaultValue;
}

bool TIniFile::WriteRaw(const QString &section, const QString &key, const QByteArray &value)
{
    if (value.contains('\n') || value.contains('\r')) {
        lastError_ = QStringLiteral("A value cannot hold a line break: %1").arg(key);
        return false;
    }
    const QString sectionName = TrimmedName(section);
    const QString keyName = TrimmedName(key);
    const auto breaksLine = [](const QString &name) { return name.contains(u'\n') || name.contains(u'\r'); };
    if (sectionName.isEmpty() || keyName.isEmpty() || keyName.contains(u'=') || sectionName.contains(u']')
        || breaksLine(sectionName) || breaksLine(keyName)) {
        lastError_ = QStringLiteral("Invalid section or key name: [%1] %2").arg(section, key);
        return false;
    }
    Refresh();
    Line entry;
    entry.kind = 2;
    entry.name = keyName;
    entry.value = DropOuterQuotes(TrimBlanks(value));
    entry.raw = StringToWin1252(keyName) + '=' + value;

    const int header = FindSection(sectionName);
    if (header < 0) {
        if (!lines_.empty() && !TrimBlanks(lines_.back().raw).isEmpty()) {
            Line blank;
            lines_.push_back(blank);
        }
        Line head;
        head.kind = 1;
        head.name = sectionName;
        head.raw = '[' + StringToWin1252(sectionName) + ']';
        lines_.push_back(head);
        lines_.push_back(entry);
    } else {
        const int existing = FindKey(header, keyName);
        if (existing >= 0) {
            // The key keeps the spelling it has in the file.
            Line &line = lines_[static_cast<size_t>(existing)];
            entry.name = line.name;
            entry.raw = StringToWin1252(line.name) + '=' + value;
            line = entry;
        } else {
            lines_.insert(lines_.begin() + SectionEnd(header), entry);
        }
    }
    return Save();
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    return WriteRaw(section, key, StringToWin1252(value));
}

bool TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteRaw(section, key, QByteArray::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteRaw(section, key, value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
}

bool TIniFile::WriteFloat(const QString &section, const QString &key, double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'g', 15);
    if (decimalSeparator != u'.')
        text.replace(u'.', decimalSeparator);
    return WriteString(section, key, text);
}

bool TIniFile::SectionExists(const QString &section) const
{
    Refresh();
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    Refresh();
    return FindKey(FindSection(section), key) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    Refresh();
    QStringList names;
    for (const Line &line : lines_) {
        if (line.kind != 1)
            continue;
        bool seen = false;
        for (const QString &n : names)
            seen = seen || SameName(n, line.name);
        if (!seen)
            names.append(line.name);
    }
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    Refresh();
    QStringList keys;
    const int header = FindSection(section);
    if (header < 0)
        return keys;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2)
            keys.append(lines_[i].name);
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    Refresh();
    QStringList values;
    const int header = FindSection(section);
    if (header < 0)
        return values;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2)
            values.append(lines_[i].name + u'=' + Win1252ToString(lines_[i].value));
    return values;
}

bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    if (i < 0)
        return true;
    lines_.erase(lines_.begin() + i);
    return Save();
}

bool TIniFile::EraseSection(const QString &section)
{
    Refresh();
    const int header = FindSection(section);
    if (header < 0)
        return true;
    size_t end = static_cast<size_t>(header) + 1;
    while (end < lines_.size() && lines_[end].kind != 1)
        ++end;
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<std::ptrdiff_t>(end));
    return Save();
}

bool TIniFile::EndUpdate()
{
    if (deferred_ == 0 || --deferred_ > 0 || !pending_)
        return true;
    pending_ = false;
    return Save();
}

bool TIniFile::Save()
{
    if (deferred_ > 0) {
        pending_ = true;
        return true;
    }
    // What could not be read would be lost by the rewrite.
    if (!readError_.isEmpty()) {
        lastError_ = readError_;
        loaded_ = false;
        return false;
    }
    QByteArray content;
    for (const Line &line : lines_)
        content += line.raw + "\r\n";
    const QFileInfo info(fileName_);
    QDir().mkpath(info.absolutePath());
    const qvsave::Result saved = SaveBytes(fileName_, content, saveOptions_);
    if (!saved) {
        lastError_ = QStringLiteral("Unable to write to %1: %2").arg(fileName_, ReasonText(saved));
        loaded_ = false; // read the file as it is again
        return false;
    }
    loaded_ = false;
    Refresh();
    return true;
}
