/*
 * Keeps the product list as value/description pairs in file order, matched case-insensitively, and
 * steps the current value for the repeat buttons. Load reads the file's bytes and remembers the
 * file's name, its encoding and any refusal. Save uses that state: it will not write over a
 * refused file, and it writes the loaded file back in its own encoding. The repeater keeps its
 * step, tick count and interval from a Press through the Ticks that follow it.
 */
#include "productlist.h"

#include <algorithm>

#include "BoundedRead.h"
#include "SafeSave.h"
#include "Win1252.h"
#include "pharmacode.h"

bool TProductList::Load(const QString &fileName, QString *error)
{
    // All three are cleared first, so a refused file leaves an empty, unchanged list, and only the
    // refusal of the last Load can block a Save.
    entries_.clear();
    changed_ = false;
    refused_.clear();
    // A product a line: tens of thousands stay far below the size.
    QByteArray text;
    const qvread::Result read = ReadTextBytes(fileName, text, {size_t{64} << 20, size_t{64} << 10});
    loaded_ = fileName;
    encoding_ = read.encoding;
    // A missing file is no failure: the list stays empty and Load returns true.
    if (!read && !MissingFile(read)) {
        refused_ = fileName;
        refusal_ = QStringLiteral("The product list \"%1\" was not read: %2")
                       .arg(fileName, QString::fromLocal8Bit(read.Reason()));
        if (error)
            *error = refusal_;
        return false;
    }
    for (const QByteArray &line : TextLines(text)) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        // The line is split at the first '=': a line without one becomes a value with an empty
        // description, and a description may itself hold '='.
        const QString name = Win1252ToString(eq < 0 ? line : line.left(eq));
        const QString description = eq < 0 ? QString() : Win1252ToString(line.mid(eq + 1));
        // A value stands once: the first line of it counts.
        if (IndexOf(name) < 0)
            entries_.emplace_back(name, description);
    }
    return true;
}

bool TProductList::Save(const QString &fileName, QString *error)
{
    // What could not be read would be lost by the rewrite.
    if (!refused_.isEmpty() && fileName == refused_) {
        if (error)
            *error = refusal_ + QStringLiteral(", so it is not written");
        return false;
    }
    // CRLF goes between lines and after the last one, so an empty list writes no bytes at all.
    QByteArray text = StringToWin1252(Lines().join(QStringLiteral("\r\n"))) + (entries_.empty() ? "" : "\r\n");
    // A list an editor saved as Unicode stays so.
    if (fileName == loaded_ && encoding_ != qvtext::Encoding::Win1252) {
        const std::string encoded =
            qvtext::FromWin1252(std::string_view(text.constData(), static_cast<size_t>(text.size())), encoding_);
        text = QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()));
    }
    if (!SaveFileBytes(fileName, text, error))
        return false;
    // The changed mark is cleared only after the write succeeded.
    changed_ = false;
    return true;
}

int TProductList::IndexOf(const QString &value) const
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first.compare(value, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString TProductList::Description(const QString &value) const
{
    const int i = IndexOf(value);
    return i < 0 ? QString() : entries_[static_cast<size_t>(i)].second;
}

QString TProductList::LookupDescription(double value) const
{
    // ValueText gives the shortest decimal text, so 4711.0 looks up "4711".
    return Description(pharma::ValueText(value));
}

void TProductList::SetDescription(const QString &value, const QString &description)
{
    const int i = IndexOf(value);
    if (i < 0)
        entries_.emplace_back(value, description);
    else
        entries_[static_cast<size_t>(i)].second = description;
    changed_ = true;
}

void TProductList::Remove(const QString &value)
{
    const int i = IndexOf(value);
    if (i < 0)
        return;
    entries_.erase(entries_.begin() + i);
    changed_ = true;
}

QStringList TProductList::Lines() const
{
    QStringList lines;
    for (const auto &[value, description] : entries_)
        lines << value + u'=' + description;
    return lines;
}

QString TValueRepeater::Step(const QString &current, int step)
{
    bool ok = false;
    // Text that is no integer counts as 2, so a press of +1 gives 3, and a press of -1 gives 1,
    // which clamps up to kLowest, 3.
    long long v = current.trimmed().toLongLong(&ok);
    if (!ok)
        v = 2;
    return QString::number(std::clamp<long long>(v + step, kLowest, kHighest));
}

QString TValueRepeater::Press(const QString &current, int direction)
{
    step_ = direction < 0 ? -1 : 1;
    ticks_ = 0;
    interval_ = 750;
    return Step(current, step_);
}

QString TValueRepeater::Tick(const QString &current)
{
    if (ticks_ == 0)
        interval_ = 250;
    // At ticks 8, 17 and 27 the step grows tenfold, keeping its sign, and the interval shrinks by
    // 50 ms. The steps go ones, tens, hundreds, then thousands, and the interval goes 250, 200,
    // 150, then 100 ms.
    if (ticks_ == 8 || ticks_ == 17 || ticks_ == 27) {
        step_ *= 10;
        interval_ -= 50;
    }
    ++ticks_;
    return Step(current, step_);
}
