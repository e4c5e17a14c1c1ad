#pragma once
// The user-defaults store: one persistent key-value domain with typed entries (Boolean, integer, double,
// text, data, list, dictionary), kept in a JSON file in the user's config folder. Reads come from memory;
// writes reach memory at once and the file shortly after (coalesced, atomic replace), and at sync().
// Safe to use from any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class Defaults {
public:
    enum class Type { None, Bool, Integer, Double, String, Data, Array, Dictionary };

    // The application's domain: <XDG config>/Glimra/settings.json, created on first use, never destroyed,
    // written out when the application quits.
    static Defaults& standard();
    static QString standardFilePath();

    // A domain over the given file (the program uses standard(); tests open a second one on the same file
    // to see what the next launch sees). writeDelayMs is how long writes are gathered before the file is
    // replaced.
    explicit Defaults(QString filePath, int writeDelayMs = 300);
    ~Defaults(); // writes what is pending
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    const QString& filePath() const { return path_; }

    bool hasEntry(const QString& key) const;
    Type entryType(const QString& key) const;
    QStringList keys() const;
    // The entry as stored: bool, qlonglong, double, QString, QByteArray, QVariantList or QVariantMap;
    // an invalid QVariant when there is none.
    QVariant object(const QString& key) const;

    // Typed reads with the conversions of the platform's user defaults:
    // Boolean or number → Boolean, anything else false; number (or Boolean) → integer, anything else 0;
    // text → itself, number → its decimal text, anything else no text; only data entries give data, only
    // lists a list, only dictionaries a dictionary.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;

    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);
    void setData(const QByteArray& value, const QString& key);
    // Elements of lists and dictionaries may be any of the storable types, nested.
    void setArray(const QVariantList& value, const QString& key);
    void setDictionary(const QVariantMap& value, const QString& key);
    // Any storable value (as object() returns them; ints of every width, QStringList and QVariantHash are
    // taken too). Returns false, storing nothing, for a value of another type.
    bool setObject(const QVariant& value, const QString& key);
    // Stores value only when the key has no entry of any type; true when it stored.
    bool setIfAbsent(const QVariant& value, const QString& key);
    void removeObject(const QString& key);

    // Removes the whole domain: every entry, and the file.
    void removePersistentDomain();

    // Writes pending changes to the file now. False when the file could not be written.
    bool sync();
    // Ends the thread that writes changes in the background, then writes what is pending; later changes
    // reach the file through sync() only.
    void endWriter();

    // Problems met with the file (a damaged file moved aside, a file that could not be written), each as
    // {function, message}. Those met before a handler is set are kept and handed to it when it is set.
    // The handler is called on the thread that met the problem, with no lock held.
    struct Problem {
        // Reset: a damaged file was moved aside (file: where it went) and every setting is back to its
        // default. SessionOnly: the file is left as it is and this run's changes are not saved. WriteFailed:
        // a write did not reach the file (file: the settings file, which keeps its previous content).
        enum class Kind { Reset, SessionOnly, WriteFailed };
        QString function;
        QString message;
        Kind kind = Kind::WriteFailed;
        QString file;
        QString reason;
    };
    // Larger settings files are damaged ones: start-up never reads an unbounded file.
    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;
    void setProblemHandler(std::function<void(const Problem&)> handler);
    // Where the damaged file was moved, when opening found one.
    QString damagedCopyPath() const;

    // Converts a value to the stored form (as object() gives it back); nullopt for unstorable values.
    static std::optional<QVariant> storable(const QVariant& value);

private:
    void load();
    void put(const QString& key, QVariant value);
    void scheduleWrite();
    void writerLoop();
    bool writeSnapshot();
    void report(Problem problem);

    const QString path_;
    const int writeDelayMs_;

    mutable std::mutex mutex_; // guards everything below except fileMutex_
    QVariantMap entries_;
    bool dirty_ = false;
    quint64 changes_ = 0;
    bool writable_ = true;
    bool writeFailing_ = false;
    bool stopping_ = false;
    std::vector<Problem> problems_;
    std::function<void(const Problem&)> onProblem_;
    QString damagedCopy_;
    std::condition_variable wake_;

    std::mutex fileMutex_; // one writer of the file at a time, snapshots in order
    std::thread writer_;
};
