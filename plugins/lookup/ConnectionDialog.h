// The connection dialog of "Edit Connection...": builds a connection string
// for one of the Qt SQL drivers installed (SQLite, PostgreSQL, ODBC), with
// the fields that driver needs and a Test button. The string form and the
// fields convert both ways here; the dialog only shows them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct ConnectionFields {
    QString driver;  // QSQLITE, QPSQL or QODBC
    QString file;    // SQLite: the database file
    QString host, port, database;  // PostgreSQL
    QString odbc;    // ODBC: "DSN=..." or "Driver={...};..." without user and password
    QString user, password;
};

// The drivers the dialog offers: those of QSQLITE, QPSQL and QODBC that Qt
// has here.
QStringList ConnectionDrivers();
ConnectionFields FieldsFromConnection(const QString &connection);
QString ConnectionFromFields(const ConnectionFields &fields);
// Opens and closes the connection: empty when it works, else the error
// (which never holds the password).
QString TestConnection(const QString &connection);

class TConnectionDialog : public QDialog {
public:
    explicit TConnectionDialog(QWidget *parent = nullptr);

    void SetConnection(const QString &connection);
    QString Connection() const;

    QComboBox *CBDriver = nullptr;
    QLineEdit *EFile = nullptr, *EHost = nullptr, *EPort = nullptr, *EDatabase = nullptr, *EOdbc = nullptr,
              *EUser = nullptr, *EPassword = nullptr;
    QPushButton *BTest = nullptr;
    QLabel *LResult = nullptr;

private:
    void ShowDriverFields();
    ConnectionFields Fields() const;
};
