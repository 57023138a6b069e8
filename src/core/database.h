#pragma once

#include "amounts.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <optional>

namespace lanting
{

enum class Backend { Sqlite, Postgres };

// Where the data lives: the embedded file by default, or a PostgreSQL server.
struct DbConfig {
    Backend backend = Backend::Sqlite;
    QString sqlitePath;
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString dbName;

    // postgresql://user:password@host:port/dbname, or sqlite:///path/to/file
    static std::optional<DbConfig> fromUrl(const QString &url, QString *error);
    // The database of a program folder: a "url" under [database] in
    // lanting.ini there, else the embedded file qzdb.qdb.
    static std::optional<DbConfig> forFolder(const QString &folder, QString *error);
};

// A database failure, with a description fit for the "错误提示" message.
class DbError : public std::exception
{
public:
    enum class Kind {
        Other,
        Conflict,  // a deadlock or serialization failure: the whole step may run again
        Busy,      // waited for another till or program in vain
        Duplicate, // a key taken meanwhile at another till
    };
    explicit DbError(QString message, Kind kind = Kind::Other);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }
    Kind kind() const { return m_kind; }
    bool retryable() const { return m_kind == Kind::Conflict; }
    bool busy() const { return m_kind == Kind::Busy || m_kind == Kind::Conflict; }
    bool duplicate() const { return m_kind == Kind::Duplicate; }

private:
    QString m_message;
    QByteArray m_what;
    Kind m_kind = Kind::Other;
};

// The shared connection of the program.
class Database
{
public:
    static constexpr int kSchemaVersion = 13;

    // Opens the database, creating a new one with every table, index and
    // delivered row when there is none yet, and migrating an older one.
    // An existing file or server database that is damaged or not ours is
    // never written to; the description says what is wrong.
    static bool open(const DbConfig &config, QString *error);
    // open() at the program's start, after what an interrupted restore left
    // beside the embedded file: the copy that was being checked is removed;
    // the database as it was before, kept aside, is put back when the live
    // file is missing or does not open, and removed once it opens.
    static bool openAtStart(const DbConfig &config, QString *error);
    // What an interrupted backup into `folder` left there: removed.
    static void clearBackupLeftovers(const QString &folder);
    static void close();
    static bool isOpen();
    // Whether a transaction is open on the shared connection: work done in
    // the background waits for it rather than join it.
    static bool inTransaction();
    static QSqlDatabase connection();
    static Backend backend();
    // Whether substrings of card numbers and names are found by a trigram
    // index (a PostgreSQL server may lack the extension for it).
    static bool hasMemberTrigrams();
    // Writes a consistent copy of the embedded database file to `path`
    // (replacing it), while the program keeps it open. False on the server
    // backend, which has no file, or when the copy fails.
    static bool copyTo(const QString &path);
    // Puts a copy of an embedded database file (one of ours) in place of
    // the live one and opens it. The live file is replaced only once the
    // copy is complete and checked; on failure the description says why.
    static bool restoreFrom(const QString &backupFile, QString *error);

    // Date-times are stored to the second in one text form on SQLite and as
    // timestamp(0) on PostgreSQL; bind through dt(), read through toDt().
    static QVariant dt(const QDateTime &when);
    static QDateTime toDt(const QVariant &stored);
    // The day alone, without working out the local time of day.
    static QDate toDate(const QVariant &stored);
    // SQL giving the calendar day of a date-time column as "yyyy-MM-dd"
    // text, for grouping many rows without reading each time back.
    static QString dayOf(const QString &column);
    // SQL giving month × 100 + day of a date-time column (1231 for 31
    // December); the birthday index is built on this very expression.
    static QString monthDayOf(const QString &column, Backend backend);
    // Amounts are stored exactly: as ten-thousandths on SQLite and as
    // numeric on PostgreSQL. Bind through stored() (Sql::bind does it for an
    // Amount), read through toAmount(). An invalid amount is never stored.
    static QVariant stored(Amount amount);
    static Amount toAmount(const QVariant &stored);
};

// A statement on the shared connection with every value bound in order to
// its "?" placeholders. Failures throw DbError.
class Sql
{
public:
    explicit Sql(const QString &text);
    ~Sql();
    Sql(const Sql &) = delete;
    Sql &operator=(const Sql &) = delete;
    Sql(Sql &&other) noexcept : m_text(std::move(other.m_text)), m_query(std::move(other.m_query))
    {
        other.m_moved = true;
    }
    // Amounts (also inside a QVariant) go in their stored form; a binary
    // double is refused, so that no inexact amount reaches the database.
    Sql &bind(const QVariant &value);
    Sql &bind(Amount value);
    template <std::integral T> Sql &bind(T value) { return bind(QVariant::fromValue(value)); }
    Sql &bind(const QString &value) { return bind(QVariant(value)); }
    Sql &bind(const char16_t *value) { return bind(QVariant(QString::fromUtf16(value))); }
    Sql &bind(double) = delete;
    Sql &exec();
    bool next() { return m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QString text(int column) const { return m_query.value(column).toString(); }
    Amount amount(int column) const { return Database::toAmount(m_query.value(column)); }
    // An amount column that may be empty.
    std::optional<Amount> maybeAmount(int column) const;
    // A whole-number column (the points of a sale) that may be empty.
    std::optional<Amount> maybeWhole(int column) const;
    int integer(int column) const { return m_query.value(column).toInt(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    QSqlQuery &query() { return m_query; }

private:
    QString m_text;
    QSqlQuery m_query;
    bool m_moved = false;
};

// The first column of every row of a statement.
QStringList firstColumn(const QString &text, const QVariantList &values = {});

// A pattern for "lower(column) LIKE ? ESCAPE '\\'" that matches the text
// anywhere, without regard to case; the text's own % and _ are literal.
QString likeContains(const QString &text);

// Runs a statement and gives the first column of its first row (null when
// there is no row).
QVariant scalar(const QString &text, const QVariantList &values = {});

// All or nothing: begins on construction (IMMEDIATE on SQLite, so the write
// lock is taken up front), rolls back on destruction unless committed.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    bool m_done = false;
};

// " FOR UPDATE" on PostgreSQL, to lock the rows a read inside a transaction
// is going to change; SQLite's write transaction holds the whole file.
// Rows are locked in one order everywhere: members by card number
// ascending, then sales or exchange records, then goods by code ascending.
QString forUpdate();
// "?, ?, ?": the placeholders of an IN list of n values.
QString placeholders(qsizetype n);
// " FOR SHARE" on PostgreSQL: the row (a level being given to a member) may
// not be changed or deleted until the end of the transaction.
QString forShare();

namespace detail
{
bool mayRetry(const DbError &e, int attempt);
}

// Runs a whole step (its own transaction) again when the server broke it off
// for a deadlock or a serialization failure, a few times with a short
// pause; the cashier sees only an error that remains.
template <class F> auto retrying(F &&step) -> decltype(step())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return step();
        } catch (const DbError &e) {
            if (!detail::mayRetry(e, attempt))
                throw;
        }
    }
}

} // namespace lanting
