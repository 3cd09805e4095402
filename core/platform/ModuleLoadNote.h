// SPDX-License-Identifier: MIT
// The notes file of a process that calls into modules (ModuleLoadNotes), the
// same on every system.
//
// A module's note: "L", the number of processes in a row that stopped inside a
// call into this module when it is 2 or more, a space, the module file's
// identity (four words, each followed by a space: what tells this file from any
// other and from its own earlier contents), the module's path, and a new line.
// A text that begins otherwise is no note.
//
// The file: kCallMarks marks of kCallMarkSize bytes from offset 0, one for each
// thread that calls into modules, then from kModuleNotes the notes of the
// modules the process loaded, one after the other. A mark:
//   [0]       'C' while its thread is inside a call into a module; 'T' when the
//             process ended inside that call and the module's own code ended it
//             (it called exit, raised a stop signal, faulted where no guard
//             could catch it); anything else while the thread is in none
//   [1..7]    the offset of the module's note, seven decimal digits
//   [8]       a space
//   [9..63]   the call ("loading", "Initialize", "Read"), ended by a zero byte
//             when it is shorter
//   [64..127] for 'T', how the module ended the process, ended likewise
// A file that begins with "L" is an older one: one note, of a module that was
// being loaded.
#ifndef QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H
#define QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quelmar::platform {

constexpr size_t kCallMarks = 64;
constexpr size_t kCallMarkSize = 128;
constexpr size_t kModuleNotes = kCallMarks * kCallMarkSize;
constexpr size_t kNotesFileSize = 65536;
constexpr size_t kCallNameAt = 9;
constexpr size_t kCallNameSize = 64 - kCallNameAt;
constexpr size_t kEndedHowAt = 64;
constexpr size_t kEndedHowSize = kCallMarkSize - kEndedHowAt;
constexpr char kInCall = 'C';
constexpr char kEndedInCall = 'T';

// A note.
inline std::string LoadNoteText(const std::string& identity, const std::string& path, int strikes = 1) {
    std::string note;
    note.reserve(identity.size() + path.size() + 8);
    note += 'L';
    if (strikes > 1) note += std::to_string(strikes);
    note += ' ';
    note += identity;
    note += path;
    note += '\n';
    return note;
}

// The identity, the module's path and the count of a note, or false when the
// text holds none.
inline bool ParseLoadNote(const std::string& text, std::string* identity, std::string* module,
                          int* strikes = nullptr) {
    if (text.size() < 2 || text[0] != 'L') return false;
    size_t at = 1;
    int count = 0;
    while (at < text.size() && at < 4 && text[at] >= '0' && text[at] <= '9') count = count * 10 + (text[at++] - '0');
    if (at >= text.size() || text[at] != ' ') return false;
    if (strikes) *strikes = count > 1 ? count : 1;
    const size_t end = text.find('\n');
    if (end == std::string::npos || end < at) return false;
    const std::string note = text.substr(at + 1, end - at - 1);
    at = 0;
    for (int words = 0; words < 4; ++words) {
        at = note.find(' ', at);
        if (at == std::string::npos) return false;
        ++at;
    }
    *identity = note.substr(0, at);
    *module = note.substr(at);
    return !module->empty();
}

// What a dead process's notes say of one call it was inside when it ended.
struct NotedStop {
    std::string identity;  // of the module file, as it was then
    std::string module;    // its path
    std::string call;
    std::string how;       // for a stop the module's own code made; empty otherwise
    int strikes = 1;       // processes in a row that stopped in this module's calls
    size_t mark = 0;       // the offset of the mark in the file
};

// A zero-ended field of at most `size` bytes.
inline std::string MarkField(const std::string& text, size_t at, size_t size) {
    std::string field = text.substr(at, size);
    const size_t end = field.find('\0');
    return end == std::string::npos ? field : field.substr(0, end);
}

// The calls that the notes file `text` shows its process inside.
inline std::vector<NotedStop> ReadNotedStops(const std::string& text) {
    std::vector<NotedStop> stops;
    NotedStop stop;
    if (!text.empty() && text[0] == 'L') {
        if (ParseLoadNote(text, &stop.identity, &stop.module, &stop.strikes)) {
            stop.call = "loading";
            stops.push_back(stop);
        }
        return stops;
    }
    for (size_t mark = 0; mark + kCallMarkSize <= text.size() && mark < kModuleNotes; mark += kCallMarkSize) {
        const char state = text[mark];
        if (state != kInCall && state != kEndedInCall) continue;
        size_t note = 0;
        bool digits = true;
        for (size_t i = 1; i < 8; ++i) {
            const char c = text[mark + i];
            digits = digits && c >= '0' && c <= '9';
            note = note * 10 + static_cast<size_t>(c - '0');
        }
        if (!digits || note < kModuleNotes || note >= text.size()) continue;
        NotedStop found;
        if (!ParseLoadNote(text.substr(note), &found.identity, &found.module, &found.strikes)) continue;
        found.call = MarkField(text, mark + kCallNameAt, kCallNameSize);
        if (state == kEndedInCall) found.how = MarkField(text, mark + kEndedHowAt, kEndedHowSize);
        found.mark = mark;
        stops.push_back(found);
    }
    return stops;
}

// Why a module that a noted stop leaves out is skipped, for the load report.
inline std::string StopText(const NotedStop& stop) {
    const std::string where = stop.call == "loading" ? "while it was loaded" : "in its " + stop.call;
    const std::string unchanged = "; the file has not changed since";
    if (!stop.how.empty()) return "an earlier process ended " + where + ": " + stop.how + unchanged;
    return std::to_string(stop.strikes) + " processes in a row stopped " + where + unchanged;
}

}  // namespace quelmar::platform

// A module is left out once this many processes in a row stopped inside its
// calls: one stop may be the user's Ctrl-C or a kill that meant the host. A stop
// that the module's own code made (ReadNotedStops' `how`) leaves it out at once.
constexpr int kStopsBeforeSkipping = 2;

namespace quelmar::platform {

// What this process takes from the stops of one dead process's notes. A stop
// whose module file has changed since (`identityOf` of its path differs) counts
// no more. One that leaves its module out goes into `skipped` (module -> why); a
// stop of a module in another folder than `scanned` waits for a process that
// scans that folder; the others this process carries on in `earlier` (module ->
// stops in a row), their marks into `taken`, to be made idle in a file that
// stays. True when the file must stay for the runs to come.
bool TakeNotedStops(const std::vector<NotedStop>& stops, const std::string& scanned,
                    std::string (*identityOf)(const std::string&), std::map<std::string, std::string>* skipped,
                    std::map<std::string, int>* earlier, std::vector<size_t>* taken);

}  // namespace quelmar::platform

#endif
