#include "SmsdNetwork.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <cstdio>

namespace {

// The last ten digits name a subscriber whether written +7..., 8... or 7....
QString subscriber(const QString &number)
{
    QString digits;
    for (QChar c : number) {
        if (c.isDigit())
            digits += c;
    }
    return digits.right(10);
}

void report(const QString &text)
{
    std::fprintf(stdout, "smsd-network: %s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

SmsdNetwork::SmsdNetwork(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_connection(QStringLiteral("smsd-network"))
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &SmsdNetwork::look);
}

SmsdNetwork::~SmsdNetwork()
{
    m_timer.stop();
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void SmsdNetwork::addTerminal(const QString &number, const QByteArray &image)
{
    m_terminals.push_back(std::make_unique<SimTerminal>(number, image));
}

bool SmsdNetwork::start(QString &problem)
{
    // An SQLite file, or postgresql://USER:PASSWORD@HOST:PORT/DATABASE (?host=DIR for a socket folder).
    const QUrl url(m_options.database);
    const bool postgres = url.scheme() == QLatin1String("postgresql");
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                m_connection);
    if (postgres) {
        const QUrlQuery query(url);
        db.setHostName(query.hasQueryItem(QStringLiteral("host")) ? query.queryItemValue(QStringLiteral("host"))
                                                                  : url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        if (!m_options.refuse.isEmpty()) {
            problem = QStringLiteral("--smsd-refuse works with an SQLite database only");
            return false;
        }
    } else {
        db.setDatabaseName(m_options.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.open()) {
        problem = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Messages sent before the network came up are not redelivered.
    if (!q.exec(QStringLiteral("SELECT \"ID\" FROM sentitems"))) {
        problem = q.lastError().text();
        return false;
    }
    while (q.next())
        m_seen.insert(q.value(0).toLongLong());
    for (int i = 0; i < m_options.refuse.size(); ++i) {
        // Inside the gateway's own insert: nobody ever sees the row with a good status.
        const QString number = m_options.refuse.at(i);
        if (!q.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS kvrsim_refuse_%1 AFTER INSERT ON sentitems "
                                   "WHEN NEW.DestinationNumber = '%2' BEGIN UPDATE sentitems SET Status = 'Error' "
                                   "WHERE ID = NEW.ID AND SequencePosition = NEW.SequencePosition; END")
                        .arg(i)
                        .arg(QString(number).remove(QLatin1Char('\''))))) {
            problem = q.lastError().text();
            return false;
        }
    }
    m_timer.start();
    return true;
}

SimTerminal *SmsdNetwork::terminalFor(const QString &number)
{
    for (const auto &t : m_terminals) {
        if (subscriber(t->number()) == subscriber(number))
            return t.get();
    }
    return nullptr;
}

void SmsdNetwork::look()
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Quoted: PostgreSQL's gammu schema keeps the column names in mixed case.
    if (!q.exec(QStringLiteral("SELECT \"ID\", \"DestinationNumber\", \"Coding\", \"Class\", \"Text\", \"Status\" "
                               "FROM sentitems ORDER BY \"ID\"")))
        return; // the gateway holds the lock: next time
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (m_seen.contains(id))
            continue;
        m_seen.insert(id);
        const QString number = q.value(1).toString();
        const QString status = q.value(5).toString();
        if (!status.startsWith(QLatin1String("SendingOK"))) {
            report(QStringLiteral("message %1 to %2 not sent (%3)").arg(id).arg(number, status));
            continue;
        }
        SimTerminal *terminal = terminalFor(number);
        if (!terminal) {
            report(QStringLiteral("message %1 to %2: nobody there").arg(id).arg(number));
            continue;
        }
        // The gateway's 8-bit class 2 is the data coding F6 the terminals expect.
        const bool eightBit = q.value(2).toString() == QLatin1String("8bit");
        const quint8 coding = eightBit ? quint8(0xF4 + qBound(0, q.value(3).toInt(), 3)) : quint8(0x00);
        QString note;
        const QList<QByteArray> answers = terminal->receive(coding, QByteArray::fromHex(q.value(4).toString().toLatin1()), note);
        report(QStringLiteral("message %1 to %2: %3").arg(id).arg(number, note));
        const QString sender = terminal->number();
        for (const QByteArray &answer : answers)
            QTimer::singleShot(m_options.deliveryDelayMs, this, [this, sender, answer] { deliver(sender, answer); });
    }
}

void SmsdNetwork::deliver(const QString &sender, const QByteArray &userData)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO inbox (\"Text\", \"SenderNumber\", \"Coding\", \"UDH\", \"SMSCNumber\", \"Class\", "
                             "\"TextDecoded\", \"RecipientID\") VALUES (?, ?, '8bit', '', '+79168999100', 2, '', '')"));
    q.addBindValue(QString::fromLatin1(userData.toHex().toUpper()));
    q.addBindValue(sender);
    if (!q.exec())
        report(QStringLiteral("answer from %1 not delivered: %2").arg(sender, q.lastError().text()));
    else
        report(QStringLiteral("answer from %1 in the inbox").arg(sender));
}
