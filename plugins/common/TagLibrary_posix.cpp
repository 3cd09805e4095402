// SPDX-License-Identifier: MIT
// The TagLib code in its own module, libquelmar-tags beside the plug-ins, opened
// the first time a tag is read or written: TagLib is a large C++ library (some
// 2,400 symbols to bind at its load, and zlib with it) that a file without tags
// never needs.
#include "LibraryOnDemand.h"
#include "TagLibrary.h"

namespace quelmar::plugins {

namespace {

struct Table {
    const QuelmarTagLibrary* table = nullptr;
    std::string problem;
};

const Table& Loaded() {
    static const Table loaded = [] {
        static const LibraryOnDemand library("libquelmar-tags");
        Table t;
        if (const auto entry = library.Find<QuelmarTagLibraryEntry>(kTagLibraryEntry, &t.problem)) t.table = entry();
        if (!t.table && t.problem.empty()) t.problem = "libquelmar-tags gives no table";
        return t;
    }();
    return loaded;
}

}  // namespace

const QuelmarTagLibrary* TagLibrary(std::string* problem) {
    const Table& loaded = Loaded();
    if (!loaded.table && problem) *problem = loaded.problem;
    return loaded.table;
}

}  // namespace quelmar::plugins
