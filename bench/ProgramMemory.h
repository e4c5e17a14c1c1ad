#pragma once
// The memory of a whole program read from outside: the process started and every process below it (the
// standby capture tool, any helper), each read from /proc.
//
// Three sums, because they answer different questions:
//  - RSS summed counts a shared library once per process that maps it: the Qt pages the program and its
//    capture tool share are counted twice.
//  - PSS summed splits each shared page among all processes of the machine that map it, so it falls when
//    unrelated programs happen to use the same libraries.
//  - Each page once: the physical pages the program's processes map, counted once however many of them
//    map each (the resident size of the program as one). Needs the page frame numbers of /proc/<pid>/pagemap,
//    which only a privileged reader gets; without them this figure is missing.
// System V shared-memory segments the program made (grab buffers, window backing stores) are counted by
// their resident size from /proc/sysvipc/shm, whoever maps them: the X server keeps a segment's pages once
// it has written them, even when none of the program's processes maps them any more.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace programmemory {

struct ProcessFigures {
    qint64 pid = 0;
    QString name;
    double rss = 0, pss = -1, anon = 0, shmem = 0, hwm = 0; // MiB; pss -1 when unreadable
    std::optional<double> own; // MiB: pages no other process of the program maps (its segments left out)
};

struct Segment {
    qint64 id = 0, creator = 0;
    double resident = 0; // MiB
    int attached = 0;
};

struct ProgramFigures {
    QList<ProcessFigures> processes; // the one started first
    QList<Segment> segments;         // made by one of the processes
    double rssSum = 0, pssSum = 0;
    std::optional<double> pagesOnce; // MiB, the segments' pages left out
    double segmentsResident = 0;     // MiB
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of a "Key:  123 kB" line in MiB; 0 when absent.
inline double field(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// The process and all its descendants, parents first.
inline QList<qint64> processTree(qint64 root) {
    QList<QPair<qint64, qint64>> parents; // pid, ppid
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QByteArray stat = readAll("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[0] != "Z") parents.append({pid, rest[1].toLongLong()});
    }
    QList<qint64> out{root};
    for (qsizetype i = 0; i < out.size(); ++i)
        for (const auto& [pid, ppid] : parents)
            if (ppid == out[i] && !out.contains(pid)) out << pid;
    return out;
}

inline QList<Segment> segmentsMadeBy(const QSet<qint64>& pids) {
    QList<Segment> out;
    const QList<QByteArray> lines = readAll("/proc/sysvipc/shm").split('\n');
    // key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime rss swap
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 15 || !pids.contains(f[4].toLongLong())) continue;
        out << Segment{f[1].toLongLong(), f[4].toLongLong(), f[14].toDouble() / (1 << 20), f[6].toInt()};
    }
    return out;
}

// Adds the page frames the process maps to frames, leaving out the segments in skip. False when the frame
// numbers cannot be read.
inline bool collectFrames(qint64 pid, const QSet<qint64>& skip, std::unordered_set<std::uint64_t>& frames) {
    const int fd = ::open(QStringLiteral("/proc/%1/pagemap").arg(pid).toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) return false;
    static const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
    bool anyFrame = false, anyPresent = false;
    std::vector<std::uint64_t> entries;
    for (const QByteArray& line : readAll(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5) continue;
        // A segment of the program's own is counted apart by its resident size (its inode is its id).
        if (f.size() > 5 && f[5].startsWith("/SYSV") && skip.contains(f[4].toLongLong())) continue;
        if (f.size() > 5 && f[5] == "[vsyscall]") continue;
        const QList<QByteArray> range = f[0].split('-');
        const std::uint64_t from = range[0].toULongLong(nullptr, 16) / page,
                            to = range[1].toULongLong(nullptr, 16) / page;
        entries.resize(size_t(to - from));
        const ssize_t want = ssize_t(entries.size() * sizeof(std::uint64_t));
        if (::pread(fd, entries.data(), size_t(want), off_t(from * sizeof(std::uint64_t))) != want) continue;
        for (std::uint64_t e : entries) {
            if (!(e >> 63)) continue; // not present (swapped pages are not resident)
            anyPresent = true;
            const std::uint64_t frame = e & ((std::uint64_t(1) << 55) - 1);
            if (frame) {
                anyFrame = true;
                frames.insert(frame);
            }
        }
    }
    ::close(fd);
    return anyFrame || !anyPresent;
}

// With pages false, the sums only (no page frames read: cheap enough to poll).
inline ProgramFigures read(qint64 root, bool pages = true) {
    ProgramFigures out;
    const QList<qint64> pids = processTree(root);
    const QSet<qint64> pidSet(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QByteArray status = readAll(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.isEmpty()) continue;
        ProcessFigures p;
        p.pid = pid;
        p.name = QString::fromUtf8(readAll(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
        p.rss = field(status, "VmRSS");
        p.hwm = field(status, "VmHWM");
        p.anon = field(status, "RssAnon");
        p.shmem = field(status, "RssShmem");
        const QByteArray rollup = readAll(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.contains("Pss:")) p.pss = field(rollup, "Pss");
        out.rssSum += p.rss;
        if (p.pss >= 0) out.pssSum += p.pss;
        out.processes << p;
    }
    out.segments = segmentsMadeBy(pidSet);
    QSet<qint64> own;
    for (const Segment& s : out.segments) {
        own.insert(s.id);
        out.segmentsResident += s.resident;
    }
    if (!pages) return out;
    // Each frame with the index of the one process that maps it, or -1 when several do.
    std::unordered_map<std::uint64_t, int> owners;
    bool readable = true;
    for (int i = 0; i < int(out.processes.size()); ++i) {
        std::unordered_set<std::uint64_t> frames;
        readable = collectFrames(out.processes[i].pid, own, frames) && readable;
        for (std::uint64_t f : frames) {
            const auto [at, added] = owners.emplace(f, i);
            if (!added && at->second != i) at->second = -1;
        }
    }
    if (readable) {
        const double pageMiB = double(sysconf(_SC_PAGESIZE)) / (1 << 20);
        out.pagesOnce = double(owners.size()) * pageMiB;
        std::vector<qint64> alone(size_t(out.processes.size()), 0);
        for (const auto& [frame, owner] : owners)
            if (owner >= 0) ++alone[size_t(owner)];
        for (int i = 0; i < int(out.processes.size()); ++i)
            out.processes[i].own = double(alone[size_t(i)]) * pageMiB;
    }
    return out;
}

} // namespace programmemory
