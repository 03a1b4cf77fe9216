/*
 * Reads a settings file into a list of lines that are byte ranges of the file's text, looks names
 * up through a lazily built open-addressing hash index, and writes by editing that list and
 * rewriting the whole file. Each public read or write first calls Refresh, which compares a stat
 * stamp with the last one and parses the file again only when it changed. Parse empties the owned
 * parts and the index. BuildIndex runs on the next lookup and also sets every line's header. Any
 * edit that moves lines clears the index, and Save rereads what it wrote, so written lines become
 * plain ranges of text_ again.
 */
#include "IniFiles.h"

#include "BoundedRead.h"
#include "SafeSave.h"

#include "Win1252.h"
#include "trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <mutex>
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

// Only spaces and tabs go, so a CR or other control character at either end stays part of the
// text.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only a matching pair is dropped: "'a'" gives a, "\"a'" stays as it is, and a lone quote
// character is too short to lose anything.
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

// A line's parts as the reader takes them: a header "[name]" (blanks
// around the name go), an entry "name=value" (blanks around both go, then
// one pair of outer quotes), or anything else (kind 0).
struct Parts {
    int kind = 0;
    std::string_view name;
    std::string_view value;
};

// Split runs again for every name or value asked of a line as read, since Parse keeps only the
// kind.
Parts Split(std::string_view raw)
{
    Parts parts;
    const std::string_view trimmed = TrimBlanks(raw);
    // A header needs only a leading '[' and some later ']': "[a]x" is the section a, and whatever
    // follows the bracket is ignored.
    if (!trimmed.empty() && trimmed.front() == '[') {
        const size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            parts.kind = 1;
            parts.name = TrimBlanks(trimmed.substr(1, close - 1));
        }
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        const size_t eq = trimmed.find('=');
        // "=x" holds no name, so it is neither an entry nor a header (kind 0).
        if (eq != std::string_view::npos && eq > 0) {
            const std::string_view key = TrimBlanks(trimmed.substr(0, eq));
            if (!key.empty()) {
                parts.kind = 2;
                parts.name = key;
                parts.value = DropOuterQuotes(TrimBlanks(trimmed.substr(eq + 1)));
            }
        }
    }
    return parts;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Names hash by their case-folded characters (a surrogate pair as one, as
// the comparison without case takes them), so that names the comparison
// finds equal hash alike; a key's hash also takes its section's header.
class NameHash {
public:
    // Section names use header -1, so (header + 1) makes the multiplier zero and their seed is the
    // first constant alone; a key's seed mixes in its header's line index, so equal keys in
    // different sections hash apart.
    explicit NameHash(int header) : h_(0xcbf29ce484222325ull ^ (static_cast<uint64_t>(header + 1) * 0x9e3779b97f4a7c15ull)) {}
    // Each folded character is mixed in by xor and then a multiply, so the order of characters
    // matters.
    void Add(char32_t folded) { h_ = (h_ ^ folded) * 0x100000001b3ull; }
    // The upper 32 bits are xored into the lower before truncation, so both halves of the state
    // reach the slot choice.
    uint32_t Value() const { return static_cast<uint32_t>(h_ ^ (h_ >> 32)); }

private:
    uint64_t h_;
};

uint32_t HashOf(int header, const QString &name)
{
    NameHash hash(header);
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = name[i].unicode();
        // A lone surrogate is hashed as the code unit it is, just as the comparison would take it.
        if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        hash.Add(QChar::toCaseFolded(c));
    }
    return hash.Value();
}

// The same for a name as the file holds it: each byte's character, folded.
uint32_t HashOf(int header, std::string_view name)
{
    // One table for the run, built at first use: each byte's Windows-1252 character, case-folded.
    // HashOf from file bytes therefore matches HashOf from the decoded QString for the same name.
    static const std::array<char16_t, 256> folded = [] {
        std::array<char16_t, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[static_cast<size_t>(b)] = static_cast<char16_t>(
                QChar::toCaseFolded(static_cast<char32_t>(Win1252ToChar(static_cast<unsigned char>(b)).unicode())));
        return table;
    }();
    NameHash hash(header);
    for (const char c : name)
        hash.Add(folded[static_cast<unsigned char>(c)]);
    return hash.Value();
}

std::mutex testHookMutex;
std::function<void(TIniFile::Moment, const QString &)> testHook;

// The hook is copied under the lock and called outside it, so a hook may call SetTestHook without
// deadlocking on the mutex.
void TestHook(TIniFile::Moment moment, const QString &fileName)
{
    std::function<void(TIniFile::Moment, const QString &)> hook;
    {
        const std::lock_guard<std::mutex> lock(testHookMutex);
        hook = testHook;
    }
    if (hook)
        hook(moment, fileName);
}

// A file that cannot be read is named once in a run, however many readers
// of its settings meet it.
bool FirstTimeSaid(const QString &reason)
{
    // Keyed by the whole message text, so the same file failing for another reason is warned about
    // again.
    static std::mutex mutex;
    static QSet<QString> said;
    const std::lock_guard<std::mutex> lock(mutex);
    if (said.contains(reason))
        return false;
    said.insert(reason);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &fileName, const qvsave::Options &saveOptions)
    : fileName_(fileName), saveOptions_(saveOptions)
{}

// once_ is set before the first Refresh, so every later Refresh returns at once until Save clears
// loaded_.
TIniFile TIniFile::ReadOnce(const QString &fileName, const qvsave::Options &saveOptions)
{
    TIniFile ini(fileName, saveOptions);
    ini.once_ = true;
    ini.Refresh();
    return ini;
}

void TIniFile::SetTestHook(std::function<void(Moment, const QString &)> hook)
{
    const std::lock_guard<std::mutex> lock(testHookMutex);
    testHook = std::move(hook);
}

// Const because it fills only mutable members; it runs from Refresh, which readers call too.
void TIniFile::Parse(const QByteArray &content) const
{
    text_ = content;
    lines_.clear();
    owned_.clear();
    index_.clear();
    const std::string_view text = View(text_);
    // As many lines as line ends and one more: the list is never copied to grow.
    size_t ends = 0;
    for (size_t i = 0; i < text.size(); ++i)
        ends += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    lines_.reserve(ends + 1);
    qvread::ForEachLine(text, [this, &text](std::string_view raw) {
        Line line;
        // The offset assumes ForEachLine hands out views into text itself, not into copies.
        line.from = static_cast<int>(raw.data() - text.data());
        line.size = static_cast<int>(raw.size());
        line.kind = Split(raw).kind;
        lines_.push_back(line);
    });
}

// A default Line (own -1, from 0, size 0) yields an empty view; WriteRaw uses one as a blank
// separator line.
std::string_view TIniFile::Raw(const Line &line) const
{
    if (line.own >= 0)
        return View(owned_[static_cast<size_t>(line.own)].raw);
    return std::string_view(text_.constData() + line.from, static_cast<size_t>(line.size));
}

QString TIniFile::NameOf(const Line &line) const
{
    if (line.own >= 0)
        return owned_[static_cast<size_t>(line.own)].name;
    return Win1252ToString(Split(Raw(line)).name);
}

QByteArray TIniFile::ValueOf(const Line &line) const
{
    if (line.own >= 0)
        return owned_[static_cast<size_t>(line.own)].value;
    return Bytes(Split(Raw(line)).value);
}

// owned_ only grows: a replaced or erased line leaves its parts behind until the next Parse
// empties the list.
TIniFile::Line TIniFile::AddOwned(int kind, Owned parts)
{
    owned_.push_back(std::move(parts));
    Line line;
    line.own = static_cast<int>(owned_.size()) - 1;
    line.kind = kind;
    return line;
}

void TIniFile::Refresh() const
{
    if (once_ && loaded_)
        return;
    // Each rewrite renames a new file into place, so the inode tells a
    // change even within one tick of the file clock.
    Stamp now;
    struct stat st;
    // A failed stat leaves now.exists false, which is taken as a missing file.
    if (::stat(QFile::encodeName(fileName_).constData(), &st) == 0) {
        now.exists = true;
        now.size = static_cast<qint64>(st.st_size);
        now.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        now.inode = static_cast<qint64>(st.st_ino);
    }
    // While BeginUpdate is open, a changed file is not reread, so the writes held in lines_ are
    // not thrown away before EndUpdate saves them.
    if (loaded_ && (now == stamp_ || deferred_ > 0))
        return;
    QByteArray content;
    // The previous error is kept so that the warning below is issued only when the error changes.
    const QString before = readError_;
    readError_.clear();
    readFile_ = false;
    // A missing file resets the encoding, so a file that is created is written as Windows-1252.
    encoding_ = qvtext::Encoding::Win1252;
    if (now.exists) {
        const qvread::Result read = ReadTextBytes(fileName_, content);
        readFile_ = static_cast<bool>(read);
        encoding_ = read.encoding;
        readOwner_ = read.owner;
        readMode_ = read.mode;
        if (!read && !MissingFile(read))
            readError_ = QStringLiteral("Settings file \"%1\" not read: %2")
                             .arg(fileName_, QString::fromLocal8Bit(read.Reason()));
        TestHook(Moment::Read, fileName_);
    }
    if (!readError_.isEmpty() && readError_ != before && FirstTimeSaid(readError_))
        qWarning("%s", qUtf8Printable(readError_));
    // A missing or unreadable file parses empty content, so it reads as having no sections.
    Parse(content);
    loaded_ = true;
    stamp_ = now;
}

// Owner and mode come from the last read, so the judgement goes with the bytes now held in lines_.
bool TIniFile::MayChoose(QString *why) const
{
    Refresh();
    if (!readFile_)
        return true;
    std::string reason;
    const bool trusted =
        qvsave::TrustedToChoose(QFile::encodeName(fileName_).toStdString(), readOwner_, readMode_, &reason);
    TestHook(Moment::Judged, fileName_);
    if (!trusted && why)
        *why = QString::fromLocal8Bit(reason.c_str());
    return trusted;
}

// Also sets every line's header field, which an inserted or erased line leaves stale; that is why
// every such edit clears the index.
void TIniFile::BuildIndex() const
{
    // The names' lines with their hashes, in file order.
    std::vector<std::pair<int, uint32_t>> named;
    int header = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        if (line.kind == 1) {
            header = static_cast<int>(i);
            line.header = -1;
        } else {
            line.header = header;
        }
        // Entries before the first header are not indexed, so no lookup finds them, though Save
        // writes them back.
        if (line.kind == 1 || (line.kind == 2 && header >= 0))
            named.emplace_back(static_cast<int>(i), LineHash(line));
    }
    // Filled to three quarters at most: short probes, and a table of a
    // million names stays within 16 MiB.
    size_t size = 16;
    while (size * 3 < named.size() * 4)
        size *= 2;
    index_.assign(size, Slot{});
    indexed_ = 0;
    // The slots of a large table lie far apart: each is fetched some names
    // ahead of its turn, so that the waits for memory overlap.
    constexpr size_t kAhead = 16;
    // The slot prefetched is the one where that later name's probe starts.
    for (size_t i = 0; i < named.size(); ++i) {
        if (i + kAhead < named.size())
            __builtin_prefetch(&index_[named[i + kAhead].second & (size - 1)]);
        // This never fails here: with n names, n * 4 <= size * 3, and a duplicate name does not
        // count toward indexed_.
        IndexLine(named[i].first, named[i].second);
    }
}

uint32_t TIniFile::LineHash(const Line &line) const
{
    // A header is hashed with -1 and an entry with its header's index, matching the header that
    // Find is given.
    const int header = line.kind == 1 ? -1 : line.header;
    // Owned names hash from the QString and file names from their bytes; both routes fold alike,
    // so a written line is found again by the same name.
    return line.own >= 0 ? HashOf(header, owned_[static_cast<size_t>(line.own)].name) : HashOf(header, Split(Raw(line)).name);
}

bool TIniFile::SameName(const Line &line, int header, const QString &name) const
{
    return (line.kind == 1 ? -1 : line.header) == header && ::SameName(NameOf(line), name);
}

// The load check comes first: it keeps at least one slot empty, which ends the probe loop below
// and the one in Find.
bool TIniFile::IndexLine(int at, uint32_t hash) const
{
    if ((static_cast<size_t>(indexed_) + 1) * 4 > index_.size() * 3)
        return false;
    const Line &line = lines_[static_cast<size_t>(at)];
    const int header = line.kind == 1 ? -1 : line.header;
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = index_[i];
        if (slot.line < 0) {
            slot = Slot{at, hash};
            ++indexed_;
            return true;
        }
        // The first of each name counts.
        if (slot.hash == hash && SameName(lines_[static_cast<size_t>(slot.line)], header, NameOf(line)))
            return true;
    }
}

// Linear probing from hash & mask: an empty slot means the name is not in the table.
int TIniFile::Find(int header, const QString &name) const
{
    if (index_.empty())
        BuildIndex();
    const uint32_t hash = HashOf(header, name);
    const size_t mask = index_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = index_[i];
        if (slot.line < 0)
            return -1;
        if (slot.hash == hash && SameName(lines_[static_cast<size_t>(slot.line)], header, name))
            return slot.line;
    }
}

int TIniFile::FindSection(const QString &section) const
{
    return Find(-1, TrimmedName(section));
}

// A header of -1 from a failed FindSection gives -1 here, so FindKey(FindSection(...)) needs no
// check between.
int TIniFile::FindKey(int header, const QString &key) const
{
    if (header < 0)
        return -1;
    return Find(header, TrimmedName(key));
}

// The end is one past the last non-blank line before the next header, comments included. With a
// header at 3, "a=1" at 4, a blank at 5 and a header at 6, the end is 5, so a new key goes before
// the blank line.
int TIniFile::SectionEnd(int header) const
{
    size_t end = static_cast<size_t>(header) + 1;
    for (size_t i = end; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (!TrimBlanks(Raw(lines_[i])).empty())
            end = i + 1;
    return static_cast<int>(end);
}

QByteArray TIniFile::ReadRaw(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    return i < 0 ? defaultValue : ValueOf(lines_[static_cast<size_t>(i)]);
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    return i < 0 ? defaultValue : Win1252ToString(ValueOf(lines_[static_cast<size_t>(i)]));
}

// "$FFFFFFFF" gives v = 4294967295, within 0xFFFFFFFF, and the cast to 32 bits yields -1; "-$10"
// gives -16; "4294967296", "-2147483649", "12abc", "+-5" and "abc" give the default, the last two
// because ok stays false.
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

// Text that is no integer, such as "yes", gives the default, not false.
bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double defaultValue, QChar decimalSeparator) const
{
    QString text = ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    // With ',' as separator, "2,5" becomes "2.5", while "2.5" is refused, so a value with the
    // wrong separator reads as the default.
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
    // A line break in a value would split it into further lines on the next read.
    if (value.contains('\n') || value.contains('\r')) {
        lastError_ = QStringLiteral("A value cannot hold a line break: %1").arg(key);
        lastReason_ = lastError_;
        return false;
    }
    const QString sectionName = TrimmedName(section);
    const QString keyName = TrimmedName(key);
    const auto breaksLine = [](const QString &name) { return name.contains(u'\n') || name.contains(u'\r'); };
    // A '=' in a key or a ']' in a section would end the name early when the line is read back.
    if (sectionName.isEmpty() || keyName.isEmpty() || keyName.contains(u'=') || sectionName.contains(u']')
        || breaksLine(sectionName) || breaksLine(keyName)) {
        lastError_ = QStringLiteral("Invalid section or key name: [%1] %2").arg(section, key);
        lastReason_ = lastError_;
        return false;
    }
    // The edit applies to the file as it is now, not to an older read.
    Refresh();
    // The value part is parsed as Split would parse it, so a read before the next reparse gives
    // what a reread would: " \"x\" " is written as is and reads back as x.
    Owned entry{StringToWin1252(keyName) + '=' + value, keyName, Bytes(DropOuterQuotes(TrimBlanks(View(value))))};

    const int header = FindSection(sectionName);
    if (header < 0) {
        // A blank line goes before a new section unless the file is empty or already ends in a
        // blank line.
        if (!lines_.empty() && !TrimBlanks(Raw(lines_.back())).empty())
            lines_.push_back(Line{});
        lines_.push_back(AddOwned(1, Owned{'[' + StringToWin1252(sectionName) + ']', sectionName, {}}));
        lines_.push_back(AddOwned(2, std::move(entry)));
        // Added at the end, nothing moved: the index takes the two lines
        // when it has room for them.
        const int at = static_cast<int>(lines_.size()) - 2;
        lines_.back().header = at;
        // With no index built yet, index_ is empty and IndexLine refuses, so clearing leaves it to
        // be built on the next lookup, as it does when the table lacks room.
        if (!IndexLine(at, LineHash(lines_[static_cast<size_t>(at)]))
            || !IndexLine(at + 1, LineHash(lines_.back())))
            index_.clear();
    } else {
        // Replacing in place moves no lines and keeps the name and its hash, so the index slot
        // stays right.
        const int existing = FindKey(header, keyName);
        if (existing >= 0) {
            // The key keeps the spelling it has in the file.
            Line &line = lines_[static_cast<size_t>(existing)];
            entry.name = NameOf(line);
            entry.raw = StringToWin1252(entry.name) + '=' + value;
            const int inSection = line.header;
            line = AddOwned(2, std::move(entry));
            line.header = inSection;
        } else {
            // The insert shifts every later line's index, so the index and the header fields must
            // be rebuilt.
            lines_.insert(lines_.begin() + SectionEnd(header), AddOwned(2, std::move(entry)));
            index_.clear();
        }
    }
    return Save();
}

bool TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    return WriteRaw(section, key, StringToWin1252(value));
}

// A negative number is written with '-', which ReadInteger reads back.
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
    // 15 significant digits in 'g' form, so a large value may be written with an exponent, such as
    // 1e+20, which ReadFloat reads back.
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

// A header is listed only when Find returns that very line, so a repeated section name appears
// once, with its first spelling.
QStringList TIniFile::ReadSections() const
{
    Refresh();
    QStringList names;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != 1)
            continue;
        // Each name where it first stands.
        const QString name = NameOf(lines_[i]);
        if (Find(-1, name) == static_cast<int>(i))
            names.append(name);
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
    // Duplicate keys within the section are each listed, though a read sees only the first.
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size() && lines_[i].kind != 1; ++i)
        if (lines_[i].kind == 2)
            keys.append(NameOf(lines_[i]));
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
            values.append(NameOf(lines_[i]) + u'=' + Win1252ToString(ValueOf(lines_[i])));
    return values;
}

// A missing key counts as success and nothing is written. Only the first matching entry goes, so a
// later duplicate of the key becomes the one read.
bool TIniFile::DeleteKey(const QString &section, const QString &key)
{
    Refresh();
    const int i = FindKey(FindSection(section), key);
    if (i < 0)
        return true;
    lines_.erase(lines_.begin() + i);
    index_.clear();
    return Save();
}

bool TIniFile::EraseSection(const QString &section)
{
    Refresh();
    const int header = FindSection(section);
    if (header < 0)
        return true;
    // The section ends at the next header: its comments and blank lines go with it, and only the
    // first section of that name is erased.
    size_t end = static_cast<size_t>(header) + 1;
    while (end < lines_.size() && lines_[end].kind != 1)
        ++end;
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<std::ptrdiff_t>(end));
    index_.clear();
    return Save();
}

// An EndUpdate without BeginUpdate, an inner one, or one after no writes returns true without
// writing.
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
        lastReason_ = readError_;
        loaded_ = false;
        return false;
    }
    QByteArray content;
    // Each line gets CR LF, so a file with LF or CR line ends is rewritten with CR LF throughout.
    for (const Line &line : lines_) {
        const std::string_view raw = Raw(line);
        content.append(raw.data(), static_cast<qsizetype>(raw.size()));
        content += "\r\n";
    }
    // A file an editor saved as Unicode stays so: the editor opens it again.
    if (encoding_ != qvtext::Encoding::Win1252) {
        const std::string encoded =
            qvtext::FromWin1252(std::string_view(content.constData(), static_cast<size_t>(content.size())), encoding_);
        content = QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
    }
    const QFileInfo info(fileName_);
    // The folder is created first, so a settings file in a new folder can be written.
    QDir().mkpath(info.absolutePath());
    const qvsave::Result saved = SaveBytes(fileName_, content, saveOptions_);
    if (!saved) {
        lastReason_ = ReasonText(saved);
        lastError_ = QStringLiteral("Unable to write to %1: %2").arg(fileName_, lastReason_);
        loaded_ = false; // read the file as it is again
        return false;
    }
    // The reread makes lines_ plain ranges of the saved text again, empties owned_ and takes the
    // new stamp; deferred_ is zero here, so Refresh does not skip it, and for a file read once it
    // counts as its new single read.
    loaded_ = false;
    Refresh();
    return true;
}
