#pragma once

#include "fleet/FleetEvent.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Where the fleet history lives: an SQLite file (the default, in the program's data folder) or
// a PostgreSQL database shared by several benches. A URL is a file path or
// "postgresql://user[:password]@host[:port]/dbname[?sslmode=...&service=...]". The password,
// when a URL carries one, is handed to the driver and shown nowhere (display() leaves it out).
struct FleetLocation {
    enum class Kind { Sqlite, Postgres } kind = Kind::Sqlite;
    QString path; // SQLite
    QString host, user, password, databaseName, sslMode, service;
    int port = 0;
    QString display() const; // the file path, or the URL without its password
};
std::optional<FleetLocation> ParseFleetLocation(const QString& url, QString* error = nullptr);
// The location in force: the --fleet-db option, else TQ5800_FLEET_DB, else the configuration
// file's key, else the SQLite file in `dataFolder`.
QString ChooseFleetUrl(const QString& option, const QString& configured, const QString& dataFolder);

// Per channel: the calibration date, the interval and the day it is next due.
enum class DueStatus { Unknown, Ok, DueSoon, Overdue }; // due soon: within 14 days
struct ChannelDue {
    int channel = 0;
    QString gas;
    QDate calibrated;
    QDate due; // invalid when the instrument has no interval or the channel no date
    DueStatus status = DueStatus::Unknown;
};
// From a settings snapshot and today's date.
QList<ChannelDue> DueDates(const QJsonObject& snapshot, const QDate& today);
DueStatus WorstDue(const QList<ChannelDue>& channels);
// The earliest day any channel is due; invalid when none has one.
QDate NextDue(const QList<ChannelDue>& channels);
// A due day's state on `today` (Unknown for an invalid day).
DueStatus DueStatusOn(const QDate& due, const QDate& today);

// One instrument as the fleet list shows it.
struct FleetInstrument {
    FleetIdentity identity;
    QDateTime firstSeen, lastSeen; // UTC
    QDateTime lastCalibration;     // UTC; invalid when never calibrated here
    QList<ChannelDue> due;         // from its latest snapshot
    DueStatus status = DueStatus::Unknown;
};

struct FleetFilter {
    QString station;                  // exact; empty: any
    QString text;                     // in serial, user or station; empty: any
    std::optional<DueStatus> status;  // empty: any
    std::optional<int> dueWithinDays; // due (or overdue) within this many days
};

// The fleet history: one database, its schema upgraded on open (a database newer than this
// program is refused), every value bound, never spliced into a statement. A store is used in
// the thread that made it (Qt's connections belong to their thread).
class FleetStore {
public:
    explicit FleetStore(const FleetLocation& location);
    ~FleetStore();
    FleetStore(const FleetStore&) = delete;
    FleetStore& operator=(const FleetStore&) = delete;

    bool open(QString* error = nullptr);
    bool isOpen() const;
    const FleetLocation& location() const;

    // Takes the event once: an id already stored is success and changes nothing.
    bool record(const FleetEvent& event, QString* error = nullptr);
    // Several events in one transaction, all or none (import); `added` counts those that were
    // not there yet.
    bool recordAll(const QList<FleetEvent>& events, QString* error = nullptr, int* added = nullptr);

    QList<FleetInstrument> instruments(const FleetFilter& filter, const QDate& today,
                                       QString* error = nullptr);
    // Newest first; snapshots left out unless asked for.
    QList<FleetEvent> history(const QString& serialNo, bool withSnapshots = false,
                              QString* error = nullptr);
    std::optional<FleetEvent> event(const QString& id, QString* error = nullptr);
    // Every event, oldest first, for the export.
    bool forEachEvent(const std::function<bool(const FleetEvent&)>& visit,
                      QString* error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
