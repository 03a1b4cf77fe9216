// What the settings window, data view and source tests share: a settings
// file in a folder of its own, SQLite and CSV sources written there, and a
// plug-in whose operator answers come from a script.
#pragma once

#include "IniFiles.h"
#include "LookupPlugin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace lookup_test {

// Answers in the order given; what was asked is kept.
class ScriptedPrompter : public LookupPrompts {
public:
    std::deque<bool> confirms;
    std::deque<std::string> references;  // empty: cancelled
    std::deque<std::string> fields;      // empty: cancelled
    DatabaseAnswer databaseAnswer = DatabaseAnswer::unasked;
    std::vector<std::string> asked;

    bool Confirm(const std::string &text) override
    {
        asked.push_back(text);
        if (confirms.empty())
            return false;
        const bool answer = confirms.front();
        confirms.pop_front();
        return answer;
    }
    bool AskReference(std::string &reference) override
    {
        asked.push_back("reference:" + reference);
        if (references.empty())
            return false;
        reference = references.front();
        references.pop_front();
        return !reference.empty();
    }
    bool ChooseField(const std::string &title, const std::string &prompt, const std::vector<std::string> &list,
                     std::string &field) override
    {
        std::string names;
        for (const std::string &f : list)
            names += (names.empty() ? "" : ",") + f;
        asked.push_back(title + "|" + prompt + "|" + names);
        if (fields.empty())
            return false;
        field = fields.front();
        fields.pop_front();
        return !field.empty();
    }
    DatabaseAnswer DatabaseError(const std::string &text) override
    {
        asked.push_back(text);
        return databaseAnswer;
    }
};

inline void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An SQLite file with one table per statement list.
inline void MakeSQLite(const QString &file, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

class WindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ini_ = dir_.filePath(QStringLiteral("lookup.ini"));
        QDir(dir_.path()).mkpath(QStringLiteral("common"));
        NewPlugin();
    }

    void NewPlugin()
    {
        plugin_ = std::make_unique<TLookupPlugin>();
        auto prompts = std::make_unique<ScriptedPrompter>();
        prompts_ = prompts.get();
        plugin_->SetPrompts(std::move(prompts));
        // No example database unless a test puts one there.
        plugin_->SetMigrationFolders({dir_.filePath(QStringLiteral("common/")), dir_.filePath(QStringLiteral("none"))});
    }

    void Load() { plugin_->LoadSettings(ini_.toStdString()); }

    QString Path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Keeps a picture of the window when QV_SHOT_FOLDER names a folder.
    static void Shot(QWidget *window, const char *name)
    {
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (shots.isEmpty())
            return;
        window->show();
        window->grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
    }

    QTemporaryDir dir_;
    QString ini_;
    std::unique_ptr<TLookupPlugin> plugin_;
    ScriptedPrompter *prompts_ = nullptr;
};

}  // namespace lookup_test
