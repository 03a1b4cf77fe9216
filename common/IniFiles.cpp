#include "IniFiles.h"

#include "BoundedRead.h"
#include "SafeSave.h"

#include "Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

QByteArray Bytes(std::string_view view)
{
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view DropOuterQuotes(std::string_view value)
{
    if (value.size() >= 2) {
        const char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first)
            return value.substr(1, value.size() - 2);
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

// A hash of the name's case-folded characters (a surrogate pair as one, as
// the comparison without case takes them).
size_t FoldedHash(const QString &name, size_t seed)
{
    uint64_t h = 0xcbf29ce484222325ull ^ seed;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(name[i], name[i + 1]);
                ++i;
            }
            c = QChar::toCaseFolded(c);
        }
        h = (h ^ c) * 0x100000001b3ull;
    }
    return static_cast<size_t>(h);
}

} // namespace

bool TIniFile::Name::operator==(const Name &other) const
{
    return header == other.header && SameName(text, other.text);
}

size_t TIniFile::Name::Hash(size_t seed) const
{
    return FoldedHash(text, seed ^ static_cast<size_t>(header + 1) * 0x9e3779b97f4a7c15ull);
}

TIniFile::TIniFile(const QString &fileName, const qvsave::Options &saveOptions)
    : fileName_(fileName), saveOptions_(saveOptions)
{}

void TIniFile::Parse(const QByteArray &content) const
{
    lines_.clear();
    index_.reset();
    const std::string_view text = View(content);
    // As many lines as line ends and one more: the list is never copied to grow.
    size_t ends = 0;
    for (size_t i = 0; i < text.size(); ++i)
        ends += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    lines_.reserve(ends + 1);
    qvread::ForEachLine(text, [this](std::string_view raw) {
        Line line;
        line.raw = Bytes(raw);
        const std::string_view trimmed = TrimBlanks(raw);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                line.kind = 1;
                line.name = Win1252ToString(TrimBlanks(trimmed.substr(1, close - 1)));
            }
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            const size_t eq = trimmed.find('=');
            if (eq != std::string_view::npos && eq > 0) {
                const std::string_view key = TrimBlanks(trimmed.substr(0, eq));
                if (!key.empty()) {
                    line.kind = 2;
                    line.name = Win1252ToString(key);
                    line.value = Bytes(DropOuterQuotes(TrimBlanks(trimmed.substr(eq + 1))));
                }
            }
        }
        lines_.push_back(std::move(line));
    });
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
    if (now.exists) {
        const qvread::Result read = ReadBytes(fileName_, content);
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

const TIniFile::Index &TIniFile::Indexed() const
{
    if (index_)
        return *index_;
    Index &index = index_.emplace();
    index.reserve(static_cast<qsizetype>(
        std::count_if(lines_.begin(), lines_.end(), [](const Line &line) { return line.kind != 0; })));
    int header = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        const int at = static_cast<int>(i);
        if (line.kind == 1)
            header = at;
        else if (line.kind != 2 || header < 0)
            continue;
        // The first of each name counts.
        Name name{line.kind == 1 ? -1 : header, line.name};
        if (!index.contains(name))
            index.insert(std::move(name), at);
    }
    return index;
}

int TIniFile::FindSection(const QString &section) const
{
    return Indexed().value(Name{-1, TrimmedName(section)}, -1);
}

int TIniFile::FindKey(int header, const QString &key) const
{
    if (header < 0)
        return -1;
    return Indexed().value(Name{header, TrimmedName(key)}, -1);
}

int TIniFile::SectionEnd(int header) const
{
    size_t end = static_cast<size_t>(header) + 1;
    for (size_t i = end; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (!TrimBlanks(View(lines_[i].raw)).empty())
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
    entry.value = Bytes(DropOuterQuotes(TrimBlanks(View(value))));
    entry.raw = StringToWin1252(keyName) + '=' + value;

    const int header = FindSection(sectionName);
    if (header < 0) {
        if (!lines_.empty() && !TrimBlanks(View(lines_.back().raw)).empty()) {
            Line blank;
            lines_.push_back(blank);
        }
        Line head;
        head.kind = 1;
        head.name = sectionName;
        head.raw = '[' + StringToWin1252(sectionName) + ']';
        lines_.push_back(head);
        lines_.push_back(entry);
        // Added at the end, nothing moved: the index takes the two lines.
        const int at = static_cast<int>(lines_.size()) - 2;
        index_->insert(Name{-1, sectionName}, at);
        index_->insert(Name{at, keyName}, at + 1);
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
            index_.reset();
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
    const Index &index = Indexed();
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Each name where it first stands.
        if (lines_[i].kind == 1 && index.value(Name{-1, lines_[i].name}) == static_cast<int>(i))
            names.append(lines_[i].name);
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
    index_.reset();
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
    index_.reset();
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
