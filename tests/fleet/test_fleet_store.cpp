// The fleet history's store against the database TQ5800_FLEET_TEST_DB names (a PostgreSQL URL
// under pg_virtualenv), else against an SQLite file in a temporary folder.
#include "fleet/FleetSchema.h"
#include "fleet/FleetSpool.h"
#include "fleet/FleetStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

namespace {

const QDate Today(2026, 6, 15);

// A settings snapshot with channels calibrated on the given days and an interval in days.
QJsonObject snapshotOf(int intervalDays, const QList<QDate>& calibrated) {
    QJsonArray enabled, names, dates;
    for (const QDate& d : calibrated) {
        enabled.append(true);
        names.append(QStringLiteral("CH4"));
        dates.append(d.isValid() ? QJsonValue(QDateTime(d, QTime(9, 0)).toString(Qt::ISODate))
                                 : QJsonValue(QJsonValue::Null));
    }
    return {{"CalLimit", intervalDays},
            {"GasEnabled", enabled},
            {"GasName", names},
            {"CalibDate", dates}};
}

FleetEvent eventOf(const QString& serial, const QDateTime& when, const QString& kind = "read",
                   const QJsonObject& snapshot = {}) {
    FleetEvent e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.when = when;
    e.kind = kind;
    e.outcome = FleetOutcome::Done;
    e.identity = {serial, "04426", 4426, "ST-" + serial, "user " + serial};
    e.operatorName = "A. Sato";
    e.bench = "bench-1 /dev/ttyUSB0";
    e.snapshot = snapshot;
    return e;
}

QDateTime at(int day, int hour = 10) {
    return QDateTime(QDate(2026, 6, day), QTime(hour, 0), Qt::UTC);
}

QStringList serialsOf(const QList<FleetInstrument>& list) {
    QStringList out;
    for (const FleetInstrument& i : list)
        out << i.identity.serialNo;
    return out;
}

} // namespace

class TestFleetStore : public QObject {
    Q_OBJECT

    QString m_url = qEnvironmentVariable("TQ5800_FLEET_TEST_DB");
    std::unique_ptr<QTemporaryDir> m_dir;

    bool postgres() const { return !m_url.isEmpty(); }
    // A fresh, empty database for each test.
    FleetLocation location() const {
        if (!postgres())
            return *ParseFleetLocation(m_dir->filePath("TQ5800_Fleet.db"));
        return *ParseFleetLocation(m_url);
    }
    void wipe() {
        const FleetLocation l = location();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "wipe");
            db.setHostName(l.host);
            db.setPort(l.port);
            db.setUserName(l.user);
            db.setDatabaseName(l.databaseName);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery(db).exec(
                "DROP TABLE IF EXISTS events, snapshots, instruments, schema_version");
        }
        QSqlDatabase::removeDatabase("wipe");
    }
    std::unique_ptr<FleetStore> opened() {
        auto store = std::make_unique<FleetStore>(location());
        QString error;
        if (!store->open(&error))
            qWarning("%s", qPrintable(error));
        return store;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        if (postgres())
            wipe();
    }

    void locations_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown"); // display(), or a piece of the error
        QTest::newRow("file") << "/var/lib/fleet.db" << true << "/var/lib/fleet.db";
        QTest::newRow("server")
            << "postgresql://shop:pa%40ss@db.example:6543/fleet?sslmode=verify-full" << true
            << "postgresql://shop@db.example:6543/fleet?sslmode=verify-full";
        QTest::newRow("service") << "postgres:///?service=fleet" << true
                                 << "postgresql:///?service=fleet";
        QTest::newRow("bad sslmode")
            << "postgresql://u:secret@h/db?sslmode=maybe" << false << "sslmode maybe";
        QTest::newRow("unknown key")
            << "postgresql://u@h/db?password=secret" << false << "unknown parameter password";
        QTest::newRow("no database") << "postgresql://u:secret@h" << false << "no database";
        QTest::newRow("empty") << "" << false << "No fleet database";
    }
    void locations() {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QFETCH(QString, shown);
        QString error;
        const auto l = ParseFleetLocation(url, &error);
        QCOMPARE(l.has_value(), valid);
        if (valid)
            QCOMPARE(l->display(), shown);
        else
            QVERIFY2(error.contains(shown) && !error.contains("secret"), qPrintable(error));
    }

    void eventJson() {
        FleetEvent e = eventOf("S1", at(3), "write", snapshotOf(90, {Today}));
        e.changes =
            QJsonArray{QJsonObject{{"setting", "Warning[0]"}, {"before", 10}, {"after", 12}}};
        e.details = {{"File", "x.seq"}};
        const auto back = FleetEventFromJson(FleetEventToJson(e));
        QVERIFY(back);
        QCOMPARE(FleetEventToJson(*back), FleetEventToJson(e));
        for (const char* key : {"Id", "Time", "Outcome", "SerialNo"}) {
            QJsonObject broken = FleetEventToJson(e);
            broken.insert(key, "");
            QVERIFY2(!FleetEventFromJson(broken), key);
        }
    }

    void dueDates_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDate>("calibrated");
        QTest::addColumn<int>("status");
        QTest::newRow("overdue") << 30 << Today.addDays(-31) << int(DueStatus::Overdue);
        QTest::newRow("due today") << 30 << Today.addDays(-30) << int(DueStatus::DueSoon);
        QTest::newRow("in 14 days") << 30 << Today.addDays(-16) << int(DueStatus::DueSoon);
        QTest::newRow("in 15 days") << 30 << Today.addDays(-15) << int(DueStatus::Ok);
        QTest::newRow("no interval") << 0 << Today << int(DueStatus::Unknown);
        QTest::newRow("no date") << 30 << QDate() << int(DueStatus::Unknown);
    }
    void dueDates() {
        QFETCH(int, interval);
        QFETCH(QDate, calibrated);
        QFETCH(int, status);
        // A second channel, calibrated today, never hides the first one's state.
        const auto due = DueDates(snapshotOf(interval, {calibrated, Today}), Today);
        QCOMPARE(due.size(), 2);
        QCOMPARE(int(due.first().status), status);
        if (status != int(DueStatus::Unknown))
            QCOMPARE(int(WorstDue(due)), status);
    }

    // The list from what was recorded, out of order: the newest snapshot decides the due days,
    // the newest span the last calibration, the times widen.
    void recordAndQuery() {
        auto store = opened();
        QVERIFY(store->isOpen());
        const FleetEvent older = eventOf("S1", at(2), "read", snapshotOf(30, {Today.addDays(-40)}));
        const FleetEvent span = eventOf("S1", at(5), "calibrate span");
        const FleetEvent newest = eventOf("S1", at(6), "read", snapshotOf(30, {Today.addDays(-3)}));
        FleetEvent failedSpan = eventOf("S1", at(7), "calibrate span");
        failedSpan.outcome = FleetOutcome::Failed;
        for (const FleetEvent& e : {newest, failedSpan, older, span})
            QVERIFY(store->record(e));
        QVERIFY(store->record(eventOf("S2", at(1))));

        const auto list = store->instruments({}, Today);
        QCOMPARE(serialsOf(list), (QStringList{"S1", "S2"}));
        const FleetInstrument& s1 = list.first();
        QCOMPARE(s1.identity.stationId, "ST-S1");
        QCOMPARE(s1.firstSeen, at(2));
        QCOMPARE(s1.lastSeen, at(7));
        QCOMPARE(s1.lastCalibration, at(5));
        QCOMPARE(s1.due.value(0).due, Today.addDays(27));
        QCOMPARE(int(s1.status), int(DueStatus::Ok));
        QCOMPARE(int(list.at(1).status), int(DueStatus::Unknown));

        const auto history = store->history("S1", true);
        QCOMPARE(history.size(), 4);
        QCOMPARE(history.first().id, failedSpan.id);
        QCOMPARE(history.last().snapshot, older.snapshot);
        QVERIFY(store->history("S1").last().snapshot.isEmpty());
        QCOMPARE(FleetEventToJson(*store->event(newest.id)), FleetEventToJson(newest));
    }

    void sameIdTakenOnce() {
        auto store = opened();
        const FleetEvent e = eventOf("S1", at(2), "read", snapshotOf(30, {Today}));
        FleetEvent again = e;
        again.kind = "defaults";
        again.when = at(9);
        int added = -1;
        QVERIFY(store->recordAll({e, eventOf("S1", at(3))}, nullptr, &added));
        QCOMPARE(added, 2);
        QVERIFY(store->recordAll({again}, nullptr, &added));
        QCOMPARE(added, 0);
        QCOMPARE(store->history("S1").size(), 2);
        QCOMPARE(store->event(e.id)->kind, "read");
        QCOMPARE(store->instruments({}, Today).first().lastSeen, at(3));
    }

    void hostileTextsAreData_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("statement") << "'; DROP TABLE events; --";
        QTest::newRow("quote") << "O'Brien \"x\"";
        QTest::newRow("wildcards") << "50%_\\";
    }
    void hostileTextsAreData() {
        QFETCH(QString, text);
        auto store = opened();
        FleetEvent e = eventOf(text, at(2));
        e.identity.stationId = text;
        e.operatorName = text;
        QVERIFY(store->record(e));
        QVERIFY(store->record(eventOf("PLAIN", at(3))));
        const auto history = store->history(text);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().operatorName, text);
        FleetFilter filter;
        filter.text = text;
        QCOMPARE(serialsOf(store->instruments(filter, Today)), QStringList{text});
        filter = {};
        filter.station = text;
        QCOMPARE(serialsOf(store->instruments(filter, Today)), QStringList{text});
        QCOMPARE(store->instruments({}, Today).size(), 2);
    }

    void filters_data() {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status"); // -1: any
        QTest::addColumn<int>("within"); // -1: any
        QTest::addColumn<QStringList>("serials");
        QTest::newRow("all") << ""
                             << "" << -1 << -1 << QStringList{"LATE", "NONE", "OK", "SOON"};
        QTest::newRow("station") << "ST-OK"
                                 << "" << -1 << -1 << QStringList{"OK"};
        QTest::newRow("text any case") << ""
                                       << "user so" << -1 << -1 << QStringList{"SOON"};
        QTest::newRow("overdue") << ""
                                 << "" << int(DueStatus::Overdue) << -1 << QStringList{"LATE"};
        QTest::newRow("due soon") << ""
                                  << "" << int(DueStatus::DueSoon) << -1 << QStringList{"SOON"};
        QTest::newRow("ok") << ""
                            << "" << int(DueStatus::Ok) << -1 << QStringList{"OK"};
        QTest::newRow("unknown") << ""
                                 << "" << int(DueStatus::Unknown) << -1 << QStringList{"NONE"};
        QTest::newRow("within 0") << ""
                                  << "" << -1 << 0 << QStringList{"LATE"};
        QTest::newRow("within 60") << ""
                                   << "" << -1 << 60 << QStringList{"LATE", "SOON"};
        QTest::newRow("within 400") << ""
                                    << "" << -1 << 400 << QStringList{"LATE", "OK", "SOON"};
    }
    void filters() {
        QFETCH(QString, station);
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(int, within);
        QFETCH(QStringList, serials);
        auto store = opened();
        QVERIFY(store->recordAll({
            eventOf("LATE", at(1), "read", snapshotOf(30, {Today.addDays(-40)})),
            eventOf("SOON", at(1), "read", snapshotOf(30, {Today.addDays(-20)})),
            eventOf("OK", at(1), "read", snapshotOf(365, {Today})),
            eventOf("NONE", at(1)),
        }));
        FleetFilter filter{station, text, std::nullopt, std::nullopt};
        if (status >= 0)
            filter.status = DueStatus(status);
        if (within >= 0)
            filter.dueWithinDays = within;
        QString error;
        QCOMPARE(serialsOf(store->instruments(filter, Today, &error)), serials);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // A database of the first schema gets the due facts of its instruments on opening; one of
    // a newer schema is refused and left as it is.
    void schemaUpgradedAndNewerRefused() {
        const FleetLocation l = location();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(postgres() ? "QPSQL" : "QSQLITE", "old");
            db.setDatabaseName(postgres() ? l.databaseName : l.path);
            db.setHostName(l.host);
            db.setPort(l.port);
            db.setUserName(l.user);
            QVERIFY(db.open());
            QString error;
            QVERIFY2(MigrateFleetSchema(db, "old", &error, 1), qPrintable(error));
            QCOMPARE(FleetSchemaVersionOf(db), 1);
            QSqlQuery q(db);
            QVERIFY(q.exec("INSERT INTO instruments VALUES ('OLD', '', 0, 'A', 'B', "
                           "'2026-06-01T00:00:00.000Z', '2026-06-01T00:00:00.000Z', NULL)"));
            q.prepare("INSERT INTO snapshots VALUES ('e1', 'OLD', '2026-06-01T00:00:00.000Z', ?)");
            q.addBindValue(
                QString::fromUtf8(QJsonDocument(snapshotOf(30, {Today.addDays(-40)})).toJson()));
            QVERIFY(q.exec());
        }
        QSqlDatabase::removeDatabase("old");
        {
            auto store = opened();
            QVERIFY(store->isOpen());
            const auto list = store->instruments({}, Today);
            QCOMPARE(list.size(), 1);
            QCOMPARE(int(list.first().status), int(DueStatus::Overdue));
            QSqlDatabase db = QSqlDatabase::addDatabase(postgres() ? "QPSQL" : "QSQLITE", "newer");
            db.setDatabaseName(postgres() ? l.databaseName : l.path);
            db.setHostName(l.host);
            db.setPort(l.port);
            db.setUserName(l.user);
            QVERIFY(db.open());
            QCOMPARE(FleetSchemaVersionOf(db), FleetSchemaVersion);
            QVERIFY(QSqlQuery(db).exec("UPDATE schema_version SET version = 99"));
        }
        QSqlDatabase::removeDatabase("newer");
        FleetStore refused(l);
        QString error;
        QVERIFY(!refused.open(&error));
        QVERIFY2(error.contains("newer") && error.contains("99"), qPrintable(error));
        QVERIFY(!refused.isOpen());
    }

    // Nothing a failed connect says gives the password away.
    void passwordNotInErrors() {
        FleetLocation l = *ParseFleetLocation(
            "postgresql://fleet:Sup3r-S3cret@127.0.0.1:1/fleet?sslmode=disable");
        FleetStore store(l);
        QString error;
        QVERIFY(!store.open(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains("Sup3r-S3cret"), qPrintable(error));
        QVERIFY(error.contains("postgresql://fleet@127.0.0.1:1/fleet"));
    }

    void sqliteFileOwnerOnly() {
        if (postgres())
            QSKIP("a server's database has no file");
        auto store = opened();
        QVERIFY(store->isOpen());
        QCOMPARE(QFile::permissions(location().path) &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
    }

    // Two writers at once, each with its own connection: every event arrives.
    void concurrentWriters() {
        constexpr int PerWriter = 150;
        auto store = opened(); // the schema first
        QList<QThread*> writers;
        QAtomicInt failures = 0;
        for (const QString& serial : {QStringLiteral("W1"), QStringLiteral("W2")}) {
            writers << QThread::create([this, serial, &failures] {
                FleetStore own(location());
                if (!own.open())
                    ++failures;
                for (int i = 0; i < PerWriter; ++i)
                    if (!own.record(eventOf(serial, at(1).addSecs(i))))
                        ++failures;
            });
            writers.last()->start();
        }
        for (QThread* t : writers) {
            QVERIFY(t->wait(120000));
            delete t;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        QCOMPARE(store->history("W1").size(), PerWriter);
        QCOMPARE(store->history("W2").size(), PerWriter);
    }

    // The spool: events reach the database once, even one it already took before a crash;
    // a file that is no event is set aside; an unreachable database keeps them waiting.
    void spool() {
        FleetSpool spool(m_dir->path());
        const FleetEvent taken = eventOf("S1", at(1));
        for (const FleetEvent& e : {taken, eventOf("S1", at(2)), eventOf("S2", at(3))})
            QVERIFY(spool.put(e));
        QFile junk(QDir(spool.folder()).filePath("junk.json"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("{\"Id\": 1}") > 0);
        junk.close();
        QCOMPARE(spool.pending(), 4);

        FleetStore down(*ParseFleetLocation("postgresql://u@127.0.0.1:1/db"));
        QVERIFY(!down.open());
        const auto waiting = FleetSpool(m_dir->path()).drain(down);
        QCOMPARE(waiting.stored, 0);
        QVERIFY(!waiting.error.isEmpty());

        auto store = opened();
        QVERIFY(store->record(taken)); // taken before the crash that kept its file
        const auto drained = spool.drain(*store);
        QCOMPARE(drained.stored, 3);
        QCOMPARE(drained.setAside, 1);
        QCOMPARE(drained.left, 0);
        QCOMPARE(spool.pending(), 0);
        QVERIFY(QFile::exists(QDir(spool.folder()).filePath("rejected/junk.json")));
        QCOMPARE(store->history("S1").size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFleetStore)
#include "test_fleet_store.moc"
