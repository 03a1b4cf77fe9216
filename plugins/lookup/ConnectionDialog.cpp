/*
 * Converts a database connection string to per-driver fields and back, and shows those fields in a
 * dialog for the three Qt SQL drivers it knows. FieldsFromConnection splits a string (through
 * DriverFor) into ConnectionFields, and ConnectionFromFields joins the fields into "Name=value"
 * items separated by ";". SetConnection fills the edits from a string, and Connection() reads them
 * back through Fields(). Changing the driver shows only that driver's rows. The Test button opens
 * and closes the current string under one fixed connection name.
 */
#include "ConnectionDialog.h"

#include "Connection.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QVBoxLayout>

namespace {

// Each pair is the Qt driver name and the Provider value written into the string. Its order is
// also the order of the driver combo.
const char *const kProviders[][2] = {
    {"QSQLITE", "SQLite"}, {"QPSQL", "PostgreSQL"}, {"QODBC", "MSDASQL"}};

// A driver not in the table gives an empty name, so the string then starts with a bare
// "Provider=".
QString ProviderFor(const QString &driver)
{
    for (const auto &p : kProviders)
        if (driver == QLatin1String(p[0]))
            return QString::fromLatin1(p[1]);
    return {};
}

// A value holding ";" or a double quote is wrapped in double quotes, e.g. a;b becomes "a;b". Any
// other value is written unchanged.
QString Quoted(const QString &value)
{
    return value.contains(u';') || value.contains(u'"') ? u'"' + value + u'"' : value;
}

// The names match without regard to case, so "uid" matches "UID".
bool IsOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

QStringList ConnectionDrivers()
{
    QStringList drivers;
    // Only drivers that are both in kProviders and installed are offered, in kProviders order.
    // With none installed the list is empty.
    const QStringList available = QSqlDatabase::drivers();
    for (const auto &p : kProviders)
        if (available.contains(QLatin1String(p[0])))
            drivers << QString::fromLatin1(p[0]);
    return drivers;
}

ConnectionFields FieldsFromConnection(const QString &connection)
{
    ConnectionFields f;
    // A blank string opens the dialog on SQLite with every other field empty.
    if (connection.trimmed().isEmpty()) {
        f.driver = QStringLiteral("QSQLITE");
        return f;
    }
    DriverSettings s;
    try {
        s = DriverFor(connection);
    } catch (const EConnectionError &) {
        // A string that DriverFor rejects is treated as ODBC, with every field left empty.
        f.driver = QStringLiteral("QODBC");
        return f;
    }
    f.driver = s.driver;
    f.user = s.user;
    f.password = s.password;
    if (s.driver == QLatin1String("QSQLITE"))
        f.file = s.databaseName;
    else if (s.driver == QLatin1String("QPSQL")) {
        f.host = s.host;
        // A negative port means none was given, and it shows as an empty field.
        f.port = s.port >= 0 ? QString::number(s.port) : QString();
        f.database = s.databaseName;
    } else
        f.odbc = s.databaseName;
    return f;
}

QString ConnectionFromFields(const ConnectionFields &f)
{
    // The Provider item always comes first. The driver-specific items follow, and the user and
    // password come last.
    QStringList items{QStringLiteral("Provider=") + ProviderFor(f.driver)};
    // Empty fields write no item. For example, PostgreSQL with host db1, no port, database x and
    // user u gives "Provider=PostgreSQL;Host=db1;Database=x;User ID=u".
    const auto add = [&](const char *name, const QString &value) {
        if (!value.isEmpty())
            items << QString::fromLatin1(name) + u'=' + Quoted(value);
    };
    if (f.driver == QLatin1String("QSQLITE"))
        add("Data Source", f.file);
    else if (f.driver == QLatin1String("QPSQL")) {
        add("Host", f.host);
        add("Port", f.port);
        add("Database", f.database);
    } else {
        // The ODBC items as typed, less any user or password (those have
        // their own fields).
        for (const auto &[n, v] : ParseConnectionString(f.odbc).items)
            if (!IsOneOf(n, {"Provider", "UID", "User ID", "User", "PWD", "Password"}))
                items << n + u'=' + v;
    }
    add("User ID", f.user);
    add("Password", f.password);
    return items.join(u';');
}

QString TestConnection(const QString &connection)
{
    // The fixed name is removed after the try block, whether or not the open succeeded. The
    // QSqlDatabase handle lives only inside the block, so it is gone before removeDatabase runs.
    const QString name = QStringLiteral("qvlookup-connection-test");
    QString error;
    try {
        QSqlDatabase db = OpenConnection(name, connection);
        db.close();
    } catch (const EConnectionError &e) {
        error = QString::fromUtf8(e.what());
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

TConnectionDialog::TConnectionDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(QStringLiteral("Connection"));
    auto *form = new QFormLayout;
    CBDriver = new QComboBox(this);
    CBDriver->setObjectName(QStringLiteral("CBDriver"));
    CBDriver->addItems(ConnectionDrivers());
    // Each edit gets its object name and the same minimum width.
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(320);
        return e;
    };
    EFile = edit("EFile");
    EHost = edit("EHost");
    EPort = edit("EPort");
    EDatabase = edit("EDatabase");
    EOdbc = edit("EOdbc");
    EUser = edit("EUser");
    EPassword = edit("EPassword");
    EPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Driver:"), CBDriver);
    form->addRow(QStringLiteral("Database &file:"), EFile);
    form->addRow(QStringLiteral("&Host:"), EHost);
    form->addRow(QStringLiteral("&Port:"), EPort);
    form->addRow(QStringLiteral("Data&base:"), EDatabase);
    form->addRow(QStringLiteral("&ODBC data source:"), EOdbc);
    form->addRow(QStringLiteral("&User name:"), EUser);
    form->addRow(QStringLiteral("Pass&word:"), EPassword);
    BTest = new QPushButton(QStringLiteral("&Test"), this);
    BTest->setObjectName(QStringLiteral("BTest"));
    LResult = new QLabel(this);
    LResult->setObjectName(QStringLiteral("LResult"));
    LResult->setWordWrap(true);
    form->addRow(BTest, LResult);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    // The form must be the layout's first item, because ShowDriverFields finds it through
    // itemAt(0).
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(CBDriver, &QComboBox::currentIndexChanged, this, [this] { ShowDriverFields(); });
    connect(BTest, &QPushButton::clicked, this, [this] {
        // The test uses the string built from the fields as they stand now, not the string last
        // passed to SetConnection.
        const QString error = TestConnection(Connection());
        LResult->setText(error.isEmpty() ? QStringLiteral("Test connection succeeded.") : error);
    });
    // This first call hides the rows of every driver except the one selected at start.
    ShowDriverFields();
}

void TConnectionDialog::ShowDriverFields()
{
    const QString driver = CBDriver->currentText();
    auto *form = qobject_cast<QFormLayout *>(layout()->itemAt(0)->layout());
    // The user and password rows are never hidden, because every driver uses them.
    form->setRowVisible(EFile, driver == QLatin1String("QSQLITE"));
    form->setRowVisible(EHost, driver == QLatin1String("QPSQL"));
    form->setRowVisible(EPort, driver == QLatin1String("QPSQL"));
    form->setRowVisible(EDatabase, driver == QLatin1String("QPSQL"));
    form->setRowVisible(EOdbc, driver == QLatin1String("QODBC"));
    // The dialog resizes to fit the rows now visible.
    adjustSize();
}

ConnectionFields TConnectionDialog::Fields() const
{
    ConnectionFields f;
    f.driver = CBDriver->currentText();
    f.file = EFile->text();
    f.host = EHost->text();
    f.port = EPort->text();
    f.database = EDatabase->text();
    f.odbc = EOdbc->text();
    f.user = EUser->text();
    f.password = EPassword->text();
    return f;
}

void TConnectionDialog::SetConnection(const QString &connection)
{
    const ConnectionFields f = FieldsFromConnection(connection);
    // findText returns -1 for a driver that is not offered, and std::max turns that into the first
    // item. The fields read from the string are still filled in.
    CBDriver->setCurrentIndex(std::max(0, CBDriver->findText(f.driver)));
    EFile->setText(f.file);
    EHost->setText(f.host);
    EPort->setText(f.port);
    EDatabase->setText(f.database);
    EOdbc->setText(f.odbc);
    EUser->setText(f.user);
    EPassword->setText(f.password);
    // Any earlier test result is cleared, because it belonged to the previous string.
    LResult->clear();
}

QString TConnectionDialog::Connection() const
{
    return ConnectionFromFields(Fields());
}
