/*
 * Looks up keys in a table of an SQL database through Qt SQL and writes values back to the found
 * row. Open records the connection string and table; later calls get a per-thread connection from
 * Database, check table and field names against the database's own lists (exact first, then
 * case-insensitive), and build statements from escaped identifiers and bound values. Lookup reads
 * every matching row into rows_, with current_ as the record shown and resultText_ as its
 * formatted result; the result text, record values, the First/Prior/Next/Last moves and the
 * write-backs all work on that cached row. Failures are thrown as ELookupError or, for
 * write-backs, reported through notify.
 */
#include "SqlLookup.h"

#include "Connection.h"
#include "TextFormat.h"
#include "Win1252.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

// Database text travels as Windows-1252 bytes in std::string and as QString inside Qt; Q and B
// convert each way.
QString Q(const std::string &bytes)
{
    return Win1252ToString(bytes);
}

std::string B(const QString &text)
{
    const QByteArray bytes = StringToWin1252(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string ErrorText(const QSqlError &error)
{
    return B(SqlErrorText(error));
}

// The database's own words where it gave any ("database is locked"), else
// the driver's.
QString DatabaseReason(const QSqlError &error)
{
    const QString reason = error.databaseText().trimmed();
    return reason.isEmpty() ? SqlErrorText(error) : reason;
}

// A LIKE pattern that matches the key as it stands: "%" and "_" are legal
// in Code 39 and Code 128 data.
QString LikePrefix(const QString &key)
{
    // E.g. the key "A_1" becomes "A\_1%"; the backslash matches the ESCAPE clause that Lookup
    // adds.
    QString out;
    for (const QChar c : key) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out + u'%';
}

bool IsIdentifier(const std::string &name)
{
    // True only for ASCII letters, digits and underscores; an empty name also counts.
    for (const char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
            return false;
    return true;
}

}  // namespace

std::string QuoteColumn(const std::string &name, int delimiterChoice)
{
    // Such names go out bare; others are wrapped by the dialect choice, e.g. "Item No" with choice
    // 2 gives "[Item No]", while 0 or an unknown choice leaves the name bare. Used here only in
    // messages.
    if (IsIdentifier(name))
        return name;
    switch (delimiterChoice) {
    case 1: return "`" + name + "`";
    case 2: return "[" + name + "]";
    case 3: return "\"" + name + "\"";
    case 4: return "'" + name + "'";
    default: return name;
    }
}

TSqlLookup::TSqlLookup() = default;

TSqlLookup::~TSqlLookup()
{
    for (const auto &[name, thread] : connectionNames_) {
        if (QSqlDatabase::contains(name)) {
            // A connection is closed only on the thread that made it; those of other threads are
            // just removed from Qt's list.
            if (thread == QThread::currentThreadId()) {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
}

QSqlDatabase TSqlLookup::Database()
{
    // One connection per thread: a host may call the plug-in from its run
    // thread, and a Qt SQL connection serves only the thread that made it.
    const QString name = QStringLiteral("qvlookup-%1-%2")
                             .arg(reinterpret_cast<quintptr>(this), 0, 16)
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
    // Reused only while open; a closed or missing connection under this name is opened again with
    // the current connection string.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    // Recorded before opening, so Close and the destructor know the name even when the open fails.
    connectionNames_[name] = QThread::currentThreadId();
    try {
        return OpenConnection(name, connection_);
    } catch (const EConnectionError &e) {
        // Connection errors are turned into ELookupError like the other failures of this class.
        throw ELookupError(e.what());
    }
}

std::string TSqlLookup::DatabaseName() const
{
    return B(DisplayName(connection_));
}

void TSqlLookup::Notify(const std::string &message) const
{
    if (notify)
        notify(message);
}

bool TSqlLookup::Open(const std::string &connection, const std::string &table)
{
    // An empty connection or table opens nothing and returns false.
    if (connection.empty() || table.empty())
        return false;
    const QString wanted = Q(connection);
    // Same connection and table with a live connection returns false too, so false alone does not
    // mean the open failed.
    if (wanted == connection_ && table == table_ && !connectionNames_.empty()) {
        // Already open on this thread: nothing to do.
        QSqlDatabase db = Database();
        if (db.isOpen())
            return false;
    }
    // Otherwise the current thread's connection is closed and every cached result cleared before
    // the new source is opened.
    Close();
    connection_ = wanted;
    table_ = table;
    rows_.clear();
    current_ = -1;
    resultText_.clear();
    QSqlDatabase db = Database();
    return db.isOpen();
}

std::vector<std::string> TSqlLookup::GetTableNames(const std::string &connection)
{
    // A separate name per thread, apart from the lookup's own connections, so listing tables
    // leaves an open lookup untouched.
    const QString name =
        QStringLiteral("qvlookup-tables-%1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16);
    std::vector<std::string> tables;
    {
        QSqlDatabase db;
        try {
            db = OpenConnection(name, Q(connection));
        } catch (const EConnectionError &e) {
            throw ELookupError(e.what());
        }
        for (const QString &t : db.tables(QSql::Tables))
            tables.push_back(B(t));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return tables;
}

QString TSqlLookup::CheckedTable(QSqlDatabase &db) const
{
    const QString wanted = Q(table_);
    // Views count as tables. An exact match wins; otherwise the first case-insensitive one,
    // returned in the database's own spelling so later quoting uses it.
    const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
    for (const QString &t : tables)
        if (t == wanted)
            return t;
    for (const QString &t : tables)
        if (t.compare(wanted, Qt::CaseInsensitive) == 0)
            return t;
    // The list hides why a table is not in it (a lock that another program
    // holds hides them all): reading the table gives the database's own
    // reason.
    QSqlQuery probe(db);
    // The probe selects no rows; it only tests whether the table can be read, to get the
    // database's reason.
    if (!probe.exec(QStringLiteral("select * from %1 where 1 = 0")
                        .arg(db.driver()->escapeIdentifier(wanted, QSqlDriver::TableName))))
        throw ELookupError("Table \"" + table_ + "\" of the database \"" + DatabaseName()
                           + "\" cannot be read: " + B(DatabaseReason(probe.lastError())));
    throw ELookupError("Table \"" + table_ + "\" not found in the database \"" + DatabaseName() + "\"");
}

QStringList TSqlLookup::TableFields(QSqlDatabase &db) const
{
    const QSqlRecord record = db.record(CheckedTable(db));
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

QString TSqlLookup::CheckedField(QSqlDatabase &db, const std::string &field) const
{
    // Same rule as CheckedTable: exact name first, then case-insensitive; throws when neither
    // matches.
    const QString wanted = Q(field);
    const QStringList fields = TableFields(db);
    for (const QString &f : fields)
        if (f == wanted)
            return f;
    for (const QString &f : fields)
        if (f.compare(wanted, Qt::CaseInsensitive) == 0)
            return f;
    throw ELookupError("Field \"" + field + "\" not found in table \"" + table_ + "\"");
}

int TSqlLookup::GetFieldNames(std::vector<std::string> &names)
{
    names.clear();
    // Returns 0 with an empty list until Open has set a table and connection.
    if (table_.empty() || connection_.isEmpty())
        return 0;
    QSqlDatabase db = Database();
    for (const QString &f : TableFields(db))
        names.push_back(B(f));
    return static_cast<int>(names.size());
}

void TSqlLookup::SetOptions(const std::string &lookupField, const std::string &logField, int options, bool descending,
                            const std::string &orderByField)
{
    lookupField_ = lookupField;
    logField_ = logField;
    options_ = options;
    descending_ = descending;
    orderByField_ = orderByField;
}

bool TSqlLookup::Lookup(const std::string &key, bool show)
{
    // Each call first clears the previous result, so a failed or empty lookup leaves no old record
    // behind.
    keyValue_ = key;
    rows_.clear();
    current_ = -1;
    resultText_.clear();
    if (key.empty() || lookupField_.empty() || connection_.isEmpty())
        return false;
    QSqlDatabase db = Database();
    QSqlDriver *driver = db.driver();
    const QString table = driver->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName);
    const QString keyField = driver->escapeIdentifier(CheckedField(db, lookupField_), QSqlDriver::FieldName);
    QString value = Q(key);
    QString compared = keyField;
    // Option bit 1 makes the match case-insensitive by upper-casing both sides; bit 2 makes it a
    // prefix match with LIKE.
    if (options_ & 1) {
        value = value.toUpper();
        compared = QStringLiteral("UPPER(%1)").arg(keyField);
    }
    QString sql;
    if (options_ & 2) {
        sql = QStringLiteral("select * from %1 where %2 LIKE ? ESCAPE '\\'").arg(table, compared);
        // keyValue_ keeps the key with a plain "%" for messages while the bound value is escaped:
        // the key "A_1" shows as "A_1%" and binds as "A\_1%".
        keyValue_ = B(value) + "%";
        value = LikePrefix(value);
    } else {
        sql = QStringLiteral("select * from %1 where %2 = ?").arg(table, compared);
        keyValue_ = B(value);
    }
    if (!orderByField_.empty()) {
        sql += QStringLiteral(" order by ")
               + driver->escapeIdentifier(CheckedField(db, orderByField_), QSqlDriver::FieldName);
        if (descending_)
            sql += QStringLiteral(" desc");
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw ELookupError("Lookup in \"" + table_ + "\" failed: " + ErrorText(query.lastError()));
    query.addBindValue(value);
    if (!query.exec())
        throw ELookupError("Lookup in \"" + table_ + "\" failed: " + ErrorText(query.lastError()));
    // Column names come from the result; GetResultText, MatchField and SetColumn find values in a
    // row by these names.
    const QSqlRecord record = query.record();
    columns_.clear();
    for (int i = 0; i < record.count(); ++i)
        columns_ << record.fieldName(i);
    while (query.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < record.count(); ++i)
            row.push_back(query.value(i));
        rows_.push_back(std::move(row));
    }
    if (rows_.empty())
        return false;
    current_ = 0;
    // The duplicate warning and the blank notice only go through notify; the lookup still returns
    // true.
    if (settings.warnOnDuplicates && rows_.size() >= 2)
        Notify(B(
            Format(QStringLiteral("Warning: %d duplicate records found for key \"%s\" in field \"%s\", current row=%d"),
                   {static_cast<int>(rows_.size()), Q(keyValue_),
                    Q(QuoteColumn(lookupField_, settings.spaceColumnDelimiter)), current_ + 1})));
    resultText_ = GetResultText();
    // An empty result text is replaced by the blank message, and with show set the operator is
    // told which result fields were blank.
    if (resultText_.empty()) {
        resultText_ = settings.blankMessage;
        if (show) {
            std::string names;
            for (const std::string &f : settings.resultFields)
                names += (names.empty() ? "" : ",") + f;
            Notify(B(Format(QStringLiteral("The \"%s\" field for \"%s\" is blank"), {Q(names), Q(keyValue_)})));
        }
    }
    return true;
}

std::string TSqlLookup::GetResultText()
{
    // allBlank_ stays true unless some result field has a value.
    allBlank_ = true;
    std::string text;
    if (current_ < 0 || current_ >= RecordCount())
        return text;
    const auto &row = rows_[static_cast<size_t>(current_)];
    for (const std::string &field : settings.resultFields) {
        // A result field is found by exact column name, else case-insensitively with the last such
        // column winning; a field in no column throws.
        const qsizetype column = columns_.indexOf(Q(field), 0);
        qsizetype found = column;
        if (found < 0)
            for (qsizetype i = 0; i < columns_.size(); ++i)
                if (columns_[i].compare(Q(field), Qt::CaseInsensitive) == 0)
                    found = i;
        if (found < 0)
            throw ELookupError("Field '" + field + "' not found");
        // Empty values become the blank message and fields are joined with commas, with a count
        // added for several rows: values "Tea" and "" with blank message "-" over 3 rows give
        // "Tea,-,3 matches found".
        const std::string value = B(row[static_cast<size_t>(found)].toString());
        if (!value.empty()) {
            text += value + ",";
            allBlank_ = false;
        } else
            text += settings.blankMessage + ",";
    }
    if (rows_.size() > 1)
        text += B(Format(QStringLiteral("%d matches found"), {static_cast<int>(rows_.size())})) + ",";
    if (!text.empty())
        text.pop_back();
    return text;
}

int TSqlLookup::GetRecordValues(std::vector<std::string> &values) const
{
    // Every column of the current record as text, in column order; empty when there is no current
    // record.
    values.clear();
    if (current_ >= 0 && current_ < RecordCount())
        for (const QVariant &v : rows_[static_cast<size_t>(current_)])
            values.push_back(B(v.toString()));
    return static_cast<int>(values.size());
}

void TSqlLookup::MatchField(const std::string &barcode, bool &allBlank, std::string &field) const
{
    allBlank = true;
    field.clear();
    if (current_ < 0 || current_ >= RecordCount())
        return;
    const auto &row = rows_[static_cast<size_t>(current_)];
    // Walks the result fields in order and stops at the first whose value equals the barcode, so
    // allBlank only reflects the fields before it. Columns are matched by exact name here, and a
    // missing one reads as empty.
    for (const std::string &name : settings.resultFields) {
        const qsizetype column = columns_.indexOf(Q(name));
        const std::string value = column >= 0 ? B(row[static_cast<size_t>(column)].toString()) : std::string();
        if (value == barcode) {
            field = name;
            break;
        }
        if (!value.empty())
            allBlank = false;
    }
}

bool TSqlLookup::RowAddress(QSqlDatabase &db, QString &where, QVariantList &values) const
{
    // The found row by its real key: the table's primary key where it has
    // one, else the lookup field's value as the row holds it (the key as
    // sent may be upper-cased or end in "%").
    if (current_ < 0 || current_ >= RecordCount())
        return false;
    const auto &row = rows_[static_cast<size_t>(current_)];
    QSqlDriver *driver = db.driver();
    const QSqlIndex primary = db.primaryIndex(CheckedTable(db));
    QStringList parts;
    // Every primary key column must be in the fetched row; if any is missing, the whole primary
    // key is dropped and the lookup field used instead.
    if (primary.count() > 0) {
        for (int i = 0; i < primary.count(); ++i) {
            const qsizetype column = columns_.indexOf(primary.fieldName(i));
            if (column < 0) {
                parts.clear();
                break;
            }
            parts << driver->escapeIdentifier(primary.fieldName(i), QSqlDriver::FieldName) + QStringLiteral(" = ?");
            values << row[static_cast<size_t>(column)];
        }
    }
    if (parts.isEmpty()) {
        // Cleared because a primary key that was dropped part way may already have added values.
        values.clear();
        const QString keyField = CheckedField(db, lookupField_);
        const qsizetype column = columns_.indexOf(keyField);
        if (column < 0)
            return false;
        parts << driver->escapeIdentifier(keyField, QSqlDriver::FieldName) + QStringLiteral(" = ?");
        values << row[static_cast<size_t>(column)];
    }
    where = parts.join(QStringLiteral(" and "));
    return true;
}

std::string TSqlLookup::SetColumn(const std::string &field, const std::string &value, const std::string *fallbackKey)
{
    // One row changed is done; anything else is told as a failure.
    try {
        QSqlDatabase db = Database();
        QSqlDriver *driver = db.driver();
        const QString column = CheckedField(db, field);
        QString where;
        QVariantList address;
        // With no current row, a given fallbackKey addresses every row whose lookup field equals
        // it.
        if (!RowAddress(db, where, address)) {
            if (!fallbackKey)
                return "no current record";
            where = driver->escapeIdentifier(CheckedField(db, lookupField_), QSqlDriver::FieldName)
                    + QStringLiteral(" = ?");
            address = {Q(*fallbackKey)};
        }
        QSqlQuery query(db);
        const QString sql = QStringLiteral("update %1 set %2 = ? where %3")
                                .arg(driver->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName),
                                     driver->escapeIdentifier(column, QSqlDriver::FieldName), where);
        if (!query.prepare(sql))
            return ErrorText(query.lastError());
        query.addBindValue(Q(value));
        for (const QVariant &v : address)
            query.addBindValue(v);
        if (!query.exec())
            return ErrorText(query.lastError());
        // A statement that ran but changed no row counts as a failure, e.g. when the row was
        // deleted after the lookup.
        if (query.numRowsAffected() <= 0)
            return "no row changed";
        // The cached row takes the new value too, so the record view shows it without another
        // lookup.
        const qsizetype c = columns_.indexOf(column);
        if (c >= 0 && current_ >= 0 && current_ < RecordCount())
            rows_[static_cast<size_t>(current_)][static_cast<size_t>(c)] = Q(value);
        return {};
    } catch (const std::exception &e) {
        return e.what();
    }
}

bool TSqlLookup::UpdateField(const std::string &field, const std::string &value)
{
    // Failures are reported through notify with their reason and give false; nothing is thrown.
    const std::string why = SetColumn(field, value, nullptr);
    if (why.empty())
        return true;
    Notify(B(Format(QStringLiteral("Updating field \"%s\" to \"%s\" failed with exception %s"),
                    {Q(field), Q(value), Q(why)})));
    return false;
}

bool TSqlLookup::InsertReference(const std::string &reference, const std::string &field, const std::string &value)
{
    // Unlike SetColumn, failures here throw. Only the key and one field are set; the other columns
    // get whatever the database gives a column left out of an insert.
    QSqlDatabase db = Database();
    QSqlDriver *driver = db.driver();
    const QString keyField = CheckedField(db, lookupField_);
    const QString column = CheckedField(db, field);
    QSqlQuery query(db);
    const QString sql = QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
                            .arg(driver->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName),
                                 driver->escapeIdentifier(keyField, QSqlDriver::FieldName),
                                 driver->escapeIdentifier(column, QSqlDriver::FieldName));
    if (!query.prepare(sql))
        throw ELookupError("Inserting into \"" + table_ + "\" failed: " + ErrorText(query.lastError()));
    query.addBindValue(Q(reference));
    query.addBindValue(Q(value));
    if (!query.exec())
        throw ELookupError("Inserting into \"" + table_ + "\" failed: " + ErrorText(query.lastError()));
    return true;
}

bool TSqlLookup::AppendRecord(const std::vector<std::string> &values)
{
    QSqlDatabase db = Database();
    QSqlDriver *driver = db.driver();
    const QString table = driver->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName);
    const QStringList fields = TableFields(db);
    QStringList names, marks;
    // Values go to the table's columns by position: values beyond the column count are dropped,
    // and fewer values fill only the first columns.
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(fields.size()); ++i) {
        names << driver->escapeIdentifier(fields[static_cast<qsizetype>(i)], QSqlDriver::FieldName);
        marks << QStringLiteral("?");
    }
    if (names.isEmpty())
        throw ELookupError("Adding a record to \"" + table_ + "\" failed: the record has no field of the table");
    // A key the table holds already is refused, as the CSV table refuses
    // it: a second record would shadow the first at every lookup.
    const qsizetype keyColumn = fields.indexOf(Q(lookupField_));
    // The check runs only when the lookup field is among the given columns, and compares
    // upper-cased when case-insensitive lookups are on, so "abc" is refused where "ABC" exists.
    if (keyColumn >= 0 && static_cast<size_t>(keyColumn) < values.size()) {
        const QString keyField = driver->escapeIdentifier(fields[keyColumn], QSqlDriver::FieldName);
        QString key = Q(values[static_cast<size_t>(keyColumn)]);
        QString compared = keyField;
        if (options_ & 1) {
            key = key.toUpper();
            compared = QStringLiteral("UPPER(%1)").arg(keyField);
        }
        QSqlQuery count(db);
        count.setForwardOnly(true);
        if (!count.prepare(QStringLiteral("select count(*) from %1 where %2 = ?").arg(table, compared)))
            throw ELookupError("Adding a record to \"" + table_ + "\" failed: " + ErrorText(count.lastError()));
        count.addBindValue(key);
        if (!count.exec() || !count.next())
            throw ELookupError("Adding a record to \"" + table_ + "\" failed: " + ErrorText(count.lastError()));
        // A key already present returns false with nothing written.
        if (count.value(0).toLongLong() > 0)
            return false;
    }
    // The insert's error is kept here and thrown only after the log field update below.
    std::string failure;
    QSqlQuery query(db);
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!query.prepare(sql))
        failure = ErrorText(query.lastError());
    else {
        for (qsizetype i = 0; i < names.size(); ++i)
            query.addBindValue(Q(values[static_cast<size_t>(i)]));
        if (!query.exec())
            failure = ErrorText(query.lastError());
    }
    // The new record is the current one, so that its log value lands on it.
    if (failure.empty() && keyColumn >= 0 && static_cast<size_t>(keyColumn) < values.size())
        Lookup(values[static_cast<size_t>(keyColumn)], false);
    // After the Lookup above, keyValue_ is the new record's key, which SetColumn also uses as its
    // fallback address.
    UpdateLogField(logField_, keyValue_, settings.newRecordLogValue);
    if (!failure.empty())
        throw ELookupError("Adding a record to \"" + table_ + "\" failed: " + failure);
    return true;
}

bool TSqlLookup::UpdateLogField(const std::string &logFieldName, const std::string &key, const std::string &value)
{
    // No log field name means no logging, which counts as success.
    if (logFieldName.empty())
        return true;
    // The found row by its real key; with none found, the rows of the key.
    const std::string why = SetColumn(logField_.empty() ? logFieldName : logField_, value, &key);
    if (why.empty())
        return true;
    // Failures are reported through notify and give false; nothing is thrown.
    Notify(B(Format(QStringLiteral("Updating log field \"%s\" for \"%s\" to \"%s\" failed with exception %s"),
                    {Q(logFieldName), Q(key), Q(value), Q(why)})));
    return false;
}

void TSqlLookup::CheckIndex(const std::string &field)
{
    // Qt SQL lists no secondary indexes; what it can tell is whether the
    // field exists and is the table's primary key.
    if (!settings.warnNoIndex || field.empty())
        return;
    // Warns whenever CheckedField throws, e.g. for a field the table lacks, adding that error's
    // text.
    try {
        QSqlDatabase db = Database();
        CheckedField(db, field);
    } catch (const std::exception &e) {
        Notify(B(Format(QStringLiteral("Warning: no index on field \"%s\""), {Q(field)})) + "\n(" + e.what() + ")");
    }
}

void TSqlLookup::MoveInKeyList(int how)
{
    // Table order: every key of the table, positioned on the current key.
    QSqlDatabase db = Database();
    QSqlDriver *driver = db.driver();
    const QString keyField = CheckedField(db, lookupField_);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select %1 from %2")
                        .arg(driver->escapeIdentifier(keyField, QSqlDriver::FieldName),
                             driver->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName))))
        return;
    // Keys are read in the order the database returns them, with no sort, and the first one
    // matching the current key marks the position.
    std::vector<QString> keys;
    while (query.next())
        keys.push_back(query.value(0).toString());
    if (keys.empty())
        return;
    // The "%" that partial matching added to the key is dropped, and keys are then compared as
    // prefixes.
    QString sought = Q(keyValue_);
    const bool partial = options_ & 2;
    if (partial && sought.endsWith(u'%'))
        sought.chop(1);
    const Qt::CaseSensitivity cs = (options_ & 1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype at = -1;
    for (size_t i = 0; i < keys.size() && at < 0; ++i)
        if (partial ? keys[i].startsWith(sought, cs) : keys[i].compare(sought, cs) == 0)
            at = static_cast<qsizetype>(i);
    const qsizetype last = static_cast<qsizetype>(keys.size()) - 1;
    qsizetype to = 0;
    // how is 0 for first, 1 prior, 2 next, anything else last. Prior and next do nothing when the
    // current key is not in the list, and a move past either end is ignored: with 5 keys and the
    // current one at 4, next gives 5 and nothing happens.
    switch (how) {
    case 0: to = 0; break;
    case 1: to = at < 0 ? -1 : at - 1; break;
    case 2: to = at < 0 ? -1 : at + 1; break;
    default: to = last; break;
    }
    if (to < 0 || to > last)
        return;
    const QString value = keys[static_cast<size_t>(to)];
    // The target key is looked up exactly and case-sensitively, with options_ restored afterwards,
    // so it cannot land on a different row by prefix; empty keys are skipped.
    if (!value.isEmpty()) {
        const int saved = options_;
        options_ = 0;
        Lookup(B(value), false);
        options_ = saved;
    }
}

void TSqlLookup::First(bool byIndex)
{
    // byIndex moves among the rows of the last lookup; otherwise the move goes through the table's
    // whole key list.
    if (byIndex) {
        if (!rows_.empty())
            current_ = 0;
    } else
        MoveInKeyList(0);
}

void TSqlLookup::Prior(bool byIndex)
{
    if (byIndex) {
        if (current_ > 0)
            --current_;
    } else
        MoveInKeyList(1);
}

void TSqlLookup::Next(bool byIndex)
{
    if (byIndex) {
        if (current_ + 1 < RecordCount())
            ++current_;
    } else
        MoveInKeyList(2);
}

void TSqlLookup::Last(bool byIndex)
{
    if (byIndex) {
        if (!rows_.empty())
            current_ = RecordCount() - 1;
    } else
        MoveInKeyList(3);
}

std::string TSqlLookup::GetStatusText() const
{
    const QString field = Q(QuoteColumn(lookupField_, settings.spaceColumnDelimiter));
    // A non-empty resultText_ means the last lookup found a record; keyValue_ shows the key as
    // sent, with "%" when partial.
    if (!resultText_.empty())
        return B(Format(QStringLiteral("Record %d (of %d duplicate records for key \"%s\" in field \"%s\")"),
                        {current_ + 1, RecordCount(), Q(keyValue_), field}));
    return B(Format(QStringLiteral("\"%s\" not found in \"%s\""), {Q(keyValue_), field}));
}

void TSqlLookup::SelectAll(std::vector<std::string> &names, std::vector<std::vector<std::string>> &records)
{
    // Reads every row of the table as text into names and records; throws when the query fails.
    names.clear();
    records.clear();
    QSqlDatabase db = Database();
    const QString table = db.driver()->escapeIdentifier(CheckedTable(db), QSqlDriver::TableName);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select * from %1").arg(table)))
        throw ELookupError("Reading \"" + table_ + "\" failed: " + ErrorText(query.lastError()));
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        names.push_back(B(record.fieldName(i)));
    while (query.next()) {
        std::vector<std::string> texts;
        for (int i = 0; i < record.count(); ++i)
            texts.push_back(B(query.value(i).toString()));
        records.push_back(std::move(texts));
    }
}

void TSqlLookup::Close()
{
    // Only the current thread's connections are closed; they stay registered, so Database opens
    // them again under the same names.
    for (const auto &[name, thread] : connectionNames_) {
        if (thread == QThread::currentThreadId() && QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
    }
}
